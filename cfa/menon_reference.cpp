// The plain Menon-Andriani-Calvagno reconstruction: every plane of every step at full size, in
// 144ths of a sample (every value of the method is an exact multiple of 1/144, so the means of
// two and of three below divide exactly), read through MirrorIndex.
#include <cassert>
#include <vector>

#include "cfa/bayer_sites.h"
#include "cfa/menon.h"
#include "cfa/neighbourhood.h"

namespace {

constexpr std::int32_t kScale = 144;

// A plane defined at every pixel; At reads any position, mapped into the picture.
class TPlane {
 public:
  TPlane(std::int32_t height, std::int32_t width)
      : height_(height), width_(width), values_(static_cast<std::size_t>(height) * width, 0) {}
  std::int32_t At(std::int32_t y, std::int32_t x) const {
    return values_[Index(MirrorIndex(y, height_), MirrorIndex(x, width_))];
  }
  std::int32_t& operator()(std::int32_t y, std::int32_t x) { return values_[Index(y, x)]; }

 private:
  std::size_t Index(std::int32_t y, std::int32_t x) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }
  std::int32_t height_, width_;
  std::vector<std::int32_t> values_;
};

std::int32_t Mean2(std::int32_t a, std::int32_t b) {
  assert((a + b) % 2 == 0);
  return (a + b) / 2;
}
std::int32_t Mean3(std::int32_t a, std::int32_t b, std::int32_t c) {
  assert((a + b + c) % 3 == 0);
  return (a + b + c) / 3;
}
std::int32_t Abs(std::int32_t v) {
  return v < 0 ? -v : v;
}

// Round half up of 144ths, then clamp: floor((v + 72) / 144).
std::int32_t Round(std::int32_t v) {
  const std::int32_t shifted = v + kScale / 2;
  const std::int32_t floor = shifted >= 0 ? shifted / kScale : -((-shifted + kScale - 1) / kScale);
  return floor < 0 ? 0 : floor > 255 ? 255 : floor;
}

}  // namespace

std::string MenonTooSmall(const TCfaPattern&, std::int32_t height, std::int32_t width) {
  if (height >= 3 && width >= 3) return "";
  return "menon: a " + std::to_string(width) + " × " + std::to_string(height) +
         " picture is too small (3 × 3 at least)";
}

void MenonReference(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                    std::int32_t height, std::int32_t width, double* exact,
                    std::uint8_t* horizontal) {
  assert(MenonTooSmall(pattern, height, width).empty());
  if (height < 3 || width < 3) return;
  const std::int32_t h = height, w = width;
  const TBayerSites sites(pattern);
  const auto green = [&](std::int32_t y, std::int32_t x) { return sites.IsGreen(y, x); };
  const auto every_pixel = [&](auto&& f) {
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x)
        f(y, x);
  };

  TPlane s(h, w);  // the samples
  every_pixel([&](std::int32_t y, std::int32_t x) { s(y, x) = kScale * mosaic.samples[y][x]; });

  // 1. Directional green.
  TPlane gh(h, w), gv(h, w);
  every_pixel([&](std::int32_t y, std::int32_t x) {
    if (green(y, x)) {
      gh(y, x) = gv(y, x) = s.At(y, x);
      return;
    }
    gh(y, x) = Mean2(s.At(y, x - 1), s.At(y, x + 1)) +
               (2 * s.At(y, x) - s.At(y, x - 2) - s.At(y, x + 2)) / 4;
    gv(y, x) = Mean2(s.At(y - 1, x), s.At(y + 1, x)) +
               (2 * s.At(y, x) - s.At(y - 2, x) - s.At(y + 2, x)) / 4;
  });

  // 2. Colour differences and their gradients.
  TPlane ch(h, w), cv(h, w);
  every_pixel([&](std::int32_t y, std::int32_t x) {
    ch(y, x) = green(y, x) ? 0 : s.At(y, x) - gh.At(y, x);
    cv(y, x) = green(y, x) ? 0 : s.At(y, x) - gv.At(y, x);
  });
  TPlane dh(h, w), dv(h, w);
  every_pixel([&](std::int32_t y, std::int32_t x) {
    dh(y, x) = Abs(ch.At(y, x) - ch.At(y, x + 2));
    dv(y, x) = Abs(cv.At(y, x) - cv.At(y + 2, x));
  });

  // 3. The classifier and the chosen green.
  std::vector<bool> across(static_cast<std::size_t>(h) * w);  // horizontal chosen
  const auto chose_h = [&](std::int32_t y, std::int32_t x) {
    return across[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)];
  };
  TPlane g(h, w);
  every_pixel([&](std::int32_t y, std::int32_t x) {
    std::int32_t sum_h = dh.At(y - 1, x - 1) + dh.At(y + 1, x - 1);
    std::int32_t sum_v = dv.At(y - 1, x - 1) + dv.At(y - 1, x + 1);
    for (std::int32_t d : {-2, 0, 2}) {
      const std::int32_t weight = d == 0 ? 3 : 1;
      sum_h += weight * (dh.At(y + d, x) + dh.At(y + d, x - 2));
      sum_v += weight * (dv.At(y, x + d) + dv.At(y - 2, x + d));
    }
    const bool choice = sum_v >= sum_h;
    across[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = choice;
    g(y, x) = choice ? gh.At(y, x) : gv.At(y, x);
  });

  // 4. R and B at G sites, then R at B sites and B at R sites.
  TPlane r(h, w), b(h, w);
  every_pixel([&](std::int32_t y, std::int32_t x) {
    if (pattern.At(y, x) == TCfaColor::R) r(y, x) = s.At(y, x);
    if (pattern.At(y, x) == TCfaColor::B) b(y, x) = s.At(y, x);
  });
  every_pixel([&](std::int32_t y, std::int32_t x) {
    if (!green(y, x)) return;
    // The chroma known on the neighbours along the row or the column, plus the G there.
    const auto from = [&](const TPlane& c, bool along_row) {
      const std::int32_t dy = along_row ? 0 : 1, dx = along_row ? 1 : 0;
      return g.At(y, x) + Mean2(c.At(y - dy, x - dx), c.At(y + dy, x + dx)) -
             Mean2(g.At(y - dy, x - dx), g.At(y + dy, x + dx));
    };
    const bool red_row = sites.IsRedRow(y);
    r(y, x) = from(r, red_row);
    b(y, x) = from(b, !red_row);
  });
  every_pixel([&](std::int32_t y, std::int32_t x) {
    if (green(y, x)) return;
    const std::int32_t dy = chose_h(y, x) ? 0 : 1, dx = chose_h(y, x) ? 1 : 0;
    const std::int32_t mean_r = Mean2(r.At(y - dy, x - dx), r.At(y + dy, x + dx));
    const std::int32_t mean_b = Mean2(b.At(y - dy, x - dx), b.At(y + dy, x + dx));
    if (pattern.At(y, x) == TCfaColor::B) r(y, x) = b.At(y, x) + mean_r - mean_b;
    if (pattern.At(y, x) == TCfaColor::R) b(y, x) = r.At(y, x) + mean_b - mean_r;
  });

  // 5a. G at R and B sites from the mean colour difference along the chosen direction.
  TPlane g2(h, w);
  every_pixel([&](std::int32_t y, std::int32_t x) {
    if (green(y, x)) {
      g2(y, x) = g.At(y, x);
      return;
    }
    const TPlane& c = pattern.At(y, x) == TCfaColor::R ? r : b;
    const std::int32_t dy = chose_h(y, x) ? 0 : 1, dx = chose_h(y, x) ? 1 : 0;
    const std::int32_t mean =
        Mean3(c.At(y - dy, x - dx) - g.At(y - dy, x - dx), c.At(y, x) - g.At(y, x),
              c.At(y + dy, x + dx) - g.At(y + dy, x + dx));
    g2(y, x) = c.At(y, x) - mean;
  });

  // 5b. R and B at G sites from the new G.
  TPlane r2 = r, b2 = b;
  every_pixel([&](std::int32_t y, std::int32_t x) {
    if (!green(y, x)) return;
    const auto from = [&](const TPlane& c, bool along_row) {
      const std::int32_t dy = along_row ? 0 : 1, dx = along_row ? 1 : 0;
      return g2.At(y, x) + Mean2(c.At(y - dy, x - dx) - g2.At(y - dy, x - dx),
                                 c.At(y + dy, x + dx) - g2.At(y + dy, x + dx));
    };
    const bool red_row = sites.IsRedRow(y);
    r2(y, x) = from(r, red_row);
    b2(y, x) = from(b, !red_row);
  });

  // 5c. R at B sites and B at R sites from the mean of R - B along the chosen direction.
  TPlane difference(h, w);
  every_pixel(
      [&](std::int32_t y, std::int32_t x) { difference(y, x) = r2.At(y, x) - b2.At(y, x); });
  TPlane r3 = r2, b3 = b2;
  every_pixel([&](std::int32_t y, std::int32_t x) {
    if (green(y, x)) return;
    const std::int32_t dy = chose_h(y, x) ? 0 : 1, dx = chose_h(y, x) ? 1 : 0;
    const std::int32_t mean =
        Mean3(difference.At(y - dy, x - dx), difference.At(y, x), difference.At(y + dy, x + dx));
    if (pattern.At(y, x) == TCfaColor::B) r3(y, x) = b2.At(y, x) + mean;
    if (pattern.At(y, x) == TCfaColor::R) b3(y, x) = r2.At(y, x) - mean;
  });

  every_pixel([&](std::int32_t y, std::int32_t x) {
    out[y][x] = {Round(r3.At(y, x)), Round(g2.At(y, x)), Round(b3.At(y, x))};
    const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
    if (exact != nullptr) {
      exact[3 * at] = r3.At(y, x) / static_cast<double>(kScale);
      exact[3 * at + 1] = g2.At(y, x) / static_cast<double>(kScale);
      exact[3 * at + 2] = b3.At(y, x) / static_cast<double>(kScale);
    }
    if (horizontal != nullptr) horizontal[at] = across[at] ? 1 : 0;
  });
}
