/*
 * Finds, without scanning pixels, the smallest radius at which a square window around a pixel,
 * mirrored at the picture's edges, holds a sample of a colour. Each axis stores, per position and
 * radius, a bitmask of the tile phases its window covers: apart for the first and last kEdge
 * positions, where mirroring changes it, and per phase inside. Holds crosses a row mask with a
 * column mask through each tile row's columns of the colour. Fits tries each distinct case once
 * through the axes' representative positions, and BilinearTooSmall turns a failure into a message.
 */
#include "cfa/bilinear_windows.h"

#include <algorithm>

#include "cfa/bilinear.h"
#include "cfa/neighbourhood.h"

TBilinearWindows::TAxis::TAxis(std::int32_t count, std::int32_t period)
    : count_(count), period_(period), front_{}, back_{}, inside_{} {
  const auto mirrored = [&](std::int32_t p, std::int32_t r) {
    std::uint8_t cover = 0;
    for (std::int32_t d = -r; d <= r; ++d)
      cover |= static_cast<std::uint8_t>(1u << (MirrorIndex(p + d, count) % period));
    return cover;
  };
  for (std::int32_t r = 1; r <= kMaxRadius; ++r) {
    for (std::int32_t p = 0; p < std::min(count, kEdge); ++p)
      front_[p][r] = mirrored(p, r);
    for (std::int32_t p = std::max(kEdge, count - kEdge); p < count; ++p)
      back_[p - (count - kEdge)][r] = mirrored(p, r);
    for (std::int32_t k = 0; k < period; ++k)
      for (std::int32_t d = -r; d <= r; ++d)
        inside_[k][r] |= static_cast<std::uint8_t>(1u << ((k + d + kMaxRadius * period) % period));
  }
}

std::uint8_t TBilinearWindows::TAxis::Cover(std::int32_t p, std::int32_t r) const {
  if (p < kEdge) return front_[p][r];
  // A position both near the front and near the back, when count is under 2 kEdge, takes the front
  // table.
  if (p >= count_ - kEdge) return back_[p - (count_ - kEdge)][r];
  return inside_[p % period_][r];
}

std::uint8_t TBilinearWindows::TAxis::InsideCover(std::int32_t phase, std::int32_t r) const {
  return inside_[phase][r];
}

std::int32_t TBilinearWindows::TAxis::Representatives(std::int32_t* positions) const {
  std::int32_t n = 0;
  for (std::int32_t p = 0; p < std::min(count_, kEdge); ++p)
    positions[n++] = p;
  // One position per phase of the inside, as inside covers depend only on p % period; the front,
  // inside and back runs never overlap.
  for (std::int32_t p = kEdge; p < std::min(kEdge + period_, count_ - kEdge); ++p)
    positions[n++] = p;
  for (std::int32_t p = std::max(kEdge, count_ - kEdge); p < count_; ++p)
    positions[n++] = p;
  return n;
}

TBilinearWindows::TBilinearWindows(const TCfaPattern& pattern, std::int32_t height,
                                   std::int32_t width)
    : pattern_(pattern),
      height_(height),
      width_(width),
      rows_(height, pattern.TileRows()),
      columns_(width, pattern.TileColumns()),
      columns_of_{} {
  for (std::int32_t ty = 0; ty < pattern.TileRows(); ++ty)
    for (std::int32_t tx = 0; tx < pattern.TileColumns(); ++tx)
      columns_of_[static_cast<int>(pattern.At(ty, tx))][ty] |= static_cast<std::uint8_t>(1u << tx);
}

bool TBilinearWindows::Holds(TCfaColor colour, std::uint8_t rows, std::uint8_t columns) const {
  for (std::int32_t ty = 0; ty < pattern_.TileRows(); ++ty)
    if ((rows >> ty & 1) != 0 && (columns_of_[static_cast<int>(colour)][ty] & columns) != 0)
      return true;
  return false;
}

std::int32_t TBilinearWindows::Radius(TCfaColor colour, std::int32_t y, std::int32_t x) const {
  for (std::int32_t r = 1; r <= kMaxRadius; ++r)
    if (Holds(colour, rows_.Cover(y, r), columns_.Cover(x, r))) return r;
  return 0;
}

std::int32_t TBilinearWindows::InsideRadius(TCfaColor colour, std::int32_t ty, std::int32_t tx) const {
  for (std::int32_t r = 1; r <= kMaxRadius; ++r)
    if (Holds(colour, rows_.InsideCover(ty, r), columns_.InsideCover(tx, r))) return r;
  return 0;
}

bool TBilinearWindows::Fits(std::int32_t* largest) const {
  if (height_ < pattern_.TileRows() || width_ < pattern_.TileColumns()) return false;
  std::int32_t ys[3 * kEdge], xs[3 * kEdge];
  const std::int32_t ny = rows_.Representatives(ys), nx = columns_.Representatives(xs);
  std::int32_t widest = 0;
  for (std::int32_t i = 0; i < ny; ++i)
    for (std::int32_t j = 0; j < nx; ++j)
      for (TCfaColor colour : {TCfaColor::R, TCfaColor::G, TCfaColor::B}) {
        // A pixel keeping this colour reads its own sample and needs no window.
        if (pattern_.At(ys[i], xs[j]) == colour) continue;
        const std::int32_t r = Radius(colour, ys[i], xs[j]);
        // Fails on a colour that no window up to kMaxRadius reaches, or on a radius r with r + 1
        // above the height or the width.
        if (r == 0 || r + 1 > height_ || r + 1 > width_) return false;
        widest = std::max(widest, r);
      }
  if (largest != nullptr) *largest = widest;
  return true;
}

std::string BilinearTooSmall(const TCfaPattern& pattern, std::int32_t height, std::int32_t width) {
  // Stripe patterns are refused whatever the size.
  if (!pattern.IsStripe() && TBilinearWindows(pattern, height, width).Fits()) return "";
  return "bilinear: a " + std::to_string(width) + " × " + std::to_string(height) +
         " picture is too small for pattern " + pattern.Name();
}
