// The mean SSIM as a row accumulator: the region's rows copied into a ring of 11 rows of 8-bit
// planes (original and recovered apart, per channel), and the row kernel (ssim_rows.h) run on
// each channel as soon as a row completes a window.
#include "metrics/ssim/ssim.h"

#include <cstring>

#include "metrics/ssim/ssim_rows.h"
#include "platform/errors.h"
#include "simd/targets.h"

std::string NoSSIMWindowReason(std::int32_t height, std::int32_t width, std::int32_t border) {
  const std::int64_t least = 2 * std::int64_t{border} + kSSIMSize;
  return "A " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
         " picture has no 11 \u00d7 11 SSIM window inside a border of " + std::to_string(border) +
         " (" + std::to_string(least) + " \u00d7 " + std::to_string(least) + " at least)";
}

TMeasuredRegion SSIMPositions(std::int32_t height, std::int32_t width, std::int32_t border) {
  const TMeasuredRegion region = MeasuredRegion(height, width, border);
  if (region.Rows() < kSSIMSize || region.Columns() < kSSIMSize) return {0, 0, 0, 0};
  return {region.first_row + kSSIMRadius, region.end_row - kSSIMRadius,
          region.first_column + kSSIMRadius, region.end_column - kSSIMRadius};
}

namespace {

// The channels of n pixels into three planes of bytes (the low 8 bits of each value); returns
// the bits of the values above the low 8. Sixteen pixels a step: their 48 integers packed to
// bytes (a saturating pack; a value outside 0..255 shows in the bits returned), in memory
// order, then each channel gathered by three byte shuffles.
std::int32_t SplitChannels(const TRGBPixel* p, std::int32_t n, std::uint8_t* const* planes) {
  const std::int32_t* in = &p->R;
  __m128i bits = _mm_setzero_si128();
  // Byte i of the 48 goes to plane i % 3 at place i / 3: mask[c][part] picks the bytes of
  // channel c from part `part` (16 bytes) to their places, -1 elsewhere (zero).
  static const struct TMasks {
    __m128i of[3][3];
    TMasks() {
      for (int c = 0; c < 3; ++c) {
        for (int part = 0; part < 3; ++part) {
          alignas(16) std::int8_t m[16];
          for (int k = 0; k < 16; ++k) {
            const int i = 3 * k + c;  // the byte of pixel k's channel c among the 48
            m[k] = i / 16 == part ? static_cast<std::int8_t>(i % 16) : -1;
          }
          of[c][part] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
        }
      }
    }
  } masks;
  std::int32_t j = 0;
  for (; j + 16 <= n; j += 16) {
    __m128i bytes[3];
    for (int part = 0; part < 3; ++part) {
      __m128i v[4];
      for (int k = 0; k < 4; ++k) {
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * j + 16 * part + 4 * k));
        bits = _mm_or_si128(bits, v[k]);
      }
      bytes[part] = _mm_packus_epi16(_mm_packus_epi32(v[0], v[1]), _mm_packus_epi32(v[2], v[3]));
    }
    for (int c = 0; c < 3; ++c) {
      const __m128i plane = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(bytes[0], masks.of[c][0]),
                                                      _mm_shuffle_epi8(bytes[1], masks.of[c][1])),
                                         _mm_shuffle_epi8(bytes[2], masks.of[c][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[c] + j), plane);
    }
  }
  bits = _mm_or_si128(bits, _mm_srli_si128(bits, 8));
  bits = _mm_or_si128(bits, _mm_srli_si128(bits, 4));
  std::int32_t rest = _mm_cvtsi128_si32(bits);
  for (; j < n; ++j) {
    rest |= p[j].R | p[j].G | p[j].B;
    planes[0][j] = static_cast<std::uint8_t>(p[j].R);
    planes[1][j] = static_cast<std::uint8_t>(p[j].G);
    planes[2][j] = static_cast<std::uint8_t>(p[j].B);
  }
  return rest & ~0xFF;
}

}  // namespace

// The last 11 region rows as planes of bytes: plane (slot, channel, side), side 0 the first
// image, each `stride` bytes, zero past the region's columns (the kernel reads a little past).
struct TSSIM::TRing {
  explicit TRing(std::int32_t columns_)
      : columns(columns_),
        stride((columns_ + kSSIMRowPadding + 31) / 32 * 32),
        bytes(new std::uint8_t[static_cast<std::size_t>(kSSIMSize) * 6 * stride]()) {}

  std::uint8_t* Plane(std::int32_t slot, int channel, int side) const {
    return bytes.get() + static_cast<std::size_t>((slot * 3 + channel) * 2 + side) * stride;
  }

  // One region row of both images into `slot`; the bits of its values above the low 8 into
  // outside.
  void Copy(const TRGBPixel* first, const TRGBPixel* second, std::int32_t slot,
            std::int32_t& outside) const {
    for (int side = 0; side < 2; ++side) {
      std::uint8_t* planes[3] = {Plane(slot, 0, side), Plane(slot, 1, side), Plane(slot, 2, side)};
      outside |= SplitChannels(side == 0 ? first : second, columns, planes);
    }
  }

  std::int32_t columns;
  std::int32_t stride;
  std::unique_ptr<std::uint8_t[]> bytes;
  alignas(32) double scratch[kSSIMScratchDoubles] = {};  // finite from the start
};

TSSIM::TSSIM(std::int32_t height, std::int32_t width, std::int32_t border)
    : rows_(height, width, border), positions_(SSIMPositions(height, width, border)) {
  if (!positions_.Empty()) ring_ = std::make_unique<TRing>(rows_.Region().Columns());
}

TSSIM::~TSSIM() = default;

void TSSIM::AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
                    std::int32_t count) {
  const TMeasuredRegion& region = rows_.Region();
  rows_.Visit(row, count, [&](std::int32_t k) {
    if (!ring_) return;                                 // no window in the region: nothing to keep
    const std::int32_t t = row + k - region.first_row;  // the region row
    ring_->Copy(first[k] + region.first_column, second[k] + region.first_column, t % kSSIMSize,
                outside_);
    if (t < kSSIMSize - 1) return;
    // Rows t - 10 .. t are in the ring: the window centred on row t - 5.
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t* x[kSSIMSize];
      const std::uint8_t* y[kSSIMSize];
      for (std::int32_t i = 0; i < kSSIMSize; ++i) {
        const std::int32_t slot = (t - (kSSIMSize - 1) + i) % kSSIMSize;
        x[i] = ring_->Plane(slot, c, 0);
        y[i] = ring_->Plane(slot, c, 1);
      }
      total_ += SSIMRowSum(x, y, ring_->columns, ring_->scratch);
    }
  });
}

long double TSSIM::Value() const {
  assert(rows_.Complete());
  if (positions_.Empty())
    throw EInvalidOp(NoSSIMWindowReason(rows_.Height(), rows_.Width(), rows_.Border()));
  if (outside_ != 0) throw EInvalidOp("SSIM takes 8-bit values, and a value lay outside 0 to 255");
  return total_ / (3.0L * static_cast<long double>(positions_.Pixels()));
}

long double SSIM(TRGBPixel** first, TRGBPixel** second, std::int32_t height, std::int32_t width,
                 std::int32_t border) {
  TSSIM ssim(height, width, border);
  ssim.AddRows(first, second, 0, height);
  return ssim.Value();
}
