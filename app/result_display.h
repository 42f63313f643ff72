// The result display: a measured value as text (FloatToStr) in the message box.
#pragma once

void ShowResult(long double value);
