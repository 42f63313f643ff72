// Which menu item of the window runs each measure of the table (command/measures.h).
#pragma once

class TfrmMain;
class TMenuItem;
struct TMeasure;

// The item of `form` named by the measure's member ("miPSNRGPlane" is form.miPSNRGPlane); null
// for a measure the window does not have.
TMenuItem* MeasureItem(TfrmMain& form, const TMeasure& measure);
