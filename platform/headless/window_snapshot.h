// Everything a user could see of a form, as a value: two snapshots compare equal exactly when
// the window, its menu and its surfaces (pictures included, byte for byte) are the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"

class TForm;

struct TMenuItemSnapshot {
  int depth;  // 1: an entry of the menu bar, 2: a command below it, ...
  std::string caption;
  bool enabled;
  bool operator==(const TMenuItemSnapshot&) const = default;
};

struct TSurfaceSnapshot {
  std::int32_t left, top, width, height;
  bool visible;
  bool has_graphic;
  TPixelFormat pixel_format;
  std::int32_t bitmap_width, bitmap_height;
  std::vector<std::uint8_t> rows;  // every row of the bitmap, top first
  bool operator==(const TSurfaceSnapshot&) const = default;
};

struct TWindowSnapshot {
  std::int32_t left, top, client_width, client_height;
  std::string caption;
  std::vector<TMenuItemSnapshot> menu;     // depth first, left to right
  std::vector<TSurfaceSnapshot> surfaces;  // bottom first
  bool operator==(const TWindowSnapshot&) const = default;
};

TWindowSnapshot SnapshotOf(const TForm& form);
