/*
 * Builds a TWindowSnapshot from the form's visible state. The menu is walked recursively and depth
 * first, each item before its submenu. Each image on the form gives one surface, in the form's
 * order; when a surface has a bitmap, its pixel bytes are copied row by row.
 */
#include "platform/headless/window_snapshot.h"

#include "platform/form.h"
#include "platform/image.h"
#include "platform/menu.h"

namespace {

void AddItems(const TMenuItem& parent, int depth, std::vector<TMenuItemSnapshot>& out) {
  for (int i = 0; i < parent.Count(); ++i) {
    const TMenuItem& item = *parent.Items(i);
    // Pushed before recursing, so a parent precedes its children and depth rises by one per level.
    out.push_back(TMenuItemSnapshot{depth, item.Caption(), item.Enabled()});
    AddItems(item, depth + 1, out);
  }
}

TSurfaceSnapshot SurfaceOf(const TImage& image) {
  // The format and bitmap sizes keep these defaults unless the picture holds a bitmap.
  TSurfaceSnapshot s{image.Left(),
                     image.Top(),
                     image.Width(),
                     image.Height(),
                     image.Visible(),
                     image.Picture()->HasGraphic(),
                     TPixelFormat::pfDevice,
                     0,
                     0,
                     {}};
  if (const TBitmap* bitmap = image.Picture()->Graphic()) {
    s.pixel_format = bitmap->PixelFormat();
    s.bitmap_width = bitmap->Width();
    s.bitmap_height = bitmap->Height();
    // Three bytes per pixel: a width of 10 copies 30 bytes from each scan line, and none beyond
    // them.
    const std::size_t stride = 3 * static_cast<std::size_t>(bitmap->Width());
    for (std::int32_t r = 0; r < bitmap->Height(); ++r)
      s.rows.insert(s.rows.end(), bitmap->ScanLine(r), bitmap->ScanLine(r) + stride);
  }
  return s;
}

}  // namespace

TWindowSnapshot SnapshotOf(const TForm& form) {
  TWindowSnapshot s{
      form.Left(), form.Top(), form.ClientWidth(), form.ClientHeight(), form.Caption(), {}, {}};
  // The root item is not recorded; its children are the menu bar entries at depth 1.
  if (form.Menu() != nullptr) AddItems(*form.Menu()->Items(), 1, s.menu);
  for (const TImage* image : form.Images())
    s.surfaces.push_back(SurfaceOf(*image));
  return s;
}
