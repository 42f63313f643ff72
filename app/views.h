// Painting the mosaic and the reconstruction into imgShow and bringing it to the front.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

class TfrmMain;

void ShowMosaic(TfrmMain& form, TCFASample** cfa, std::int32_t height, std::int32_t width);
void ShowRecovered(TfrmMain& form, TRGBPixel** rows, std::int32_t height, std::int32_t width);

// Brings imgShow, already painted, to the front: imgOriginal hidden, imgShow shown and repainted.
void BringShowToFront(TfrmMain& form);
