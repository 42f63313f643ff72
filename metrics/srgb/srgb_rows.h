// Rows of sRGB-decoded Lab, and the CIE76 and CIEDE2000 differences of two rows pixel by pixel:
// the fast kernels (srgb_lanes.h, at the level of SimdLevel(); every level gives the same bits)
// within the bounds below of the definition (srgb_pixel.h). What the measures are made of, and
// the per-pixel maps.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "simd/simd_level.h"

// One row of a picture in both forms: its pixels and their Lab, component by component. The
// kernels compute from the Lab and settle what they leave undecided from the pixels.
struct TSrgbRow {
  const TRGBPixel* pixels;
  const double* L;
  const double* a;
  const double* b;

  // The same row from column j on.
  TSrgbRow From(std::int32_t j) const { return {pixels + j, L + j, a + j, b + j}; }
};

// The bounds of the fast values against the definition's, as the tests check them:
//  - Lab: within kLabBound (absolute) on L, a and b; over all 2^24 colours (checked once; the
//    tests take one in seven) the worst is 5.0e-13 on a, 8.5e-14 on L, 2.0e-13 on b, and both
//    levels give the same bits;
//  - CIE76: within kDeltaE76Bound (absolute): 2 sqrt(3) kLabBound from the Lab, and the
//    roundings of the norm (below 1e-13 for differences up to 300);
//  - CIEDE2000: within kDeltaE2000Bound (relative) of the definition's value; exactly 0 for
//    equal pixels. The pairs the kernel cannot place on the right side of a jump of the
//    definition (hues within about 1e-10 / C radians of one, or channels outside 0..255) get
//    the definition's value.
// A mean of such values lies within the same relative bound of the definition's mean.
constexpr double kLabBound = 1e-12;
constexpr double kDeltaE76Bound = 4e-12;
constexpr double kDeltaE2000Bound = 1e-10;

enum class TDeltaEKind { kCIE76, kCIEDE2000 };

// Lab of `width` pixels into L, a, b.
void SrgbLabRow(const TRGBPixel* pixels, std::int32_t width, double* L, double* a, double* b);

// The same for a row that mostly equals a row whose Lab is known (a reconstruction against its
// original): only the pixels that differ from like's are converted, the others' Lab copied from
// like's. The same bits as SrgbLabRow.
void SrgbLabRowLike(const TSrgbRow& like, const TRGBPixel* pixels, std::int32_t width, double* L,
                    double* a, double* b);

// Each pair's difference, first[j] against second[j] for j in [0, width), into out[j]; 0 where
// the pixels are equal. From both rows' Lab, or from the pixels alone (then only the pixels
// that differ are converted).
void SrgbDeltaERow(TDeltaEKind kind, const TSrgbRow& first, const TSrgbRow& second,
                   std::int32_t width, double* out);
void SrgbDeltaERow(TDeltaEKind kind, const TRGBPixel* first, const TRGBPixel* second,
                   std::int32_t width, double* out);

// The sum of the same values in column order, in double (equal pairs add their 0, that is
// nothing).
double SrgbDeltaERowSum(TDeltaEKind kind, const TSrgbRow& first, const TSrgbRow& second,
                        std::int32_t width);
double SrgbDeltaERowSum(TDeltaEKind kind, const TRGBPixel* first, const TRGBPixel* second,
                        std::int32_t width);

// A row's Lab planes, owned: for callers that convert a row once and hand it to several
// measures.
class TLabRowBuffer {
 public:
  // EOutOfMemory when the planes cannot be had.
  explicit TLabRowBuffer(std::int32_t width);
  ~TLabRowBuffer();
  TLabRowBuffer(const TLabRowBuffer&) = delete;
  TLabRowBuffer& operator=(const TLabRowBuffer&) = delete;

  double* L() const { return planes_; }
  double* a() const { return planes_ + width_; }
  double* b() const { return planes_ + 2 * static_cast<std::int64_t>(width_); }
  // Converts pixels[first .. end - 1] (all of the row by default; the other columns are left
  // as they were) and returns the row in both forms.
  TSrgbRow Convert(const TRGBPixel* pixels);
  TSrgbRow Convert(const TRGBPixel* pixels, std::int32_t first, std::int32_t end);
  // The same by SrgbLabRowLike, like's Lab known over the same columns.
  TSrgbRow ConvertLike(const TSrgbRow& like, const TRGBPixel* pixels, std::int32_t first,
                       std::int32_t end);

 private:
  std::int32_t width_;
  double* planes_;
};
