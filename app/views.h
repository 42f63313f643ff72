// Bringing imgShow, painted by the mosaic and Demosaic commands, to the front.
#pragma once

class TfrmMain;

// Brings imgShow, already painted, to the front: imgOriginal hidden, imgShow shown and repainted.
void BringShowToFront(TfrmMain& form);
