#include "cli/pipeline.h"

#include <new>

#include "cfa/demosaic.h"
#include "cfa/mosaic.h"
#include "cli/error_map.h"
#include "cli/inputs.h"
#include "imaging/picture_file.h"
#include "imaging/working_images.h"
#include "platform/bitmap.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/messages.h"

namespace {

// Runs one step; a failure becomes the picture's error (the first one is kept) and false.
template <class Step>
bool Try(TPictureResult& result, Step&& step) {
  std::string text;
  try {
    step();
    return true;
  } catch (const Exception& e) {
    text = ErrorBoxText(e.Message());
  } catch (const std::bad_alloc&) {
    text = ErrorBoxText(EOutOfMemory().Message());
  } catch (...) {
    // Not one of the platform's errors: the error box shows an empty message.
  }
  if (!result.failed) result.error = text;
  result.failed = true;
  return false;
}

// The bitmap of imgShow as Load File prepares it: 24-bit, the picture's size, white.
TBitmap ShowBitmap(std::int32_t height, std::int32_t width) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  return bitmap;
}

}  // namespace

std::string SavedFilePath(const std::string& save_dir, const std::string& picture,
                          const std::string& kind) {
  const std::string folder = save_dir.back() == '/' ? save_dir : save_dir + "/";
  return folder + SaveName(picture) + "." + kind + ".bmp";
}

TPictureResult ProcessPicture(const std::string& path, const TPipelineSettings& settings) {
  TPictureResult result;
  result.file = path;
  const bool save = !settings.save_dir.empty();

  // Load File: decode by the file type rule, then the working images, then the copy.
  TBitmap picture;
  if (!Try(result, [&] { DecodePictureFile(path, picture); })) return result;
  const std::int32_t h = picture.Height();
  const std::int32_t w = picture.Width();
  result.decoded = true;
  result.height = h;
  result.width = w;
  std::optional<TRowTable<TCFASample>> cfa;
  std::optional<TRowTable<TRGBPixel>> original;
  std::optional<TRowTable<TRGBPixel>> recovered;
  const bool allocated = Try(result, [&] {
    EnsureFitsInMemory(WorkingImagesBytes(h, w));
    cfa.emplace(h, w);
    original.emplace(h, w);
    recovered.emplace(h, w);
  });
  if (!allocated) return result;
  CopyBitmapToImage(picture, original->Rows(), h, w);
  if (save) {
    Try(result, [&] { SaveBmpFile(picture, SavedFilePath(settings.save_dir, path, "original")); });
  }
  TBitmap().Swap(picture);  // the decoded rows are not needed any more

  // mosaic.
  SampleMosaic(original->Rows(), cfa->Rows(), h, w);
  if (save) {
    Try(result, [&] {
      TBitmap view = ShowBitmap(h, w);
      PaintMosaic(view, cfa->Rows(), h, w);
      SaveBmpFile(view, SavedFilePath(settings.save_dir, path, "mosaic"));
    });
  }

  // Demosaic.
  if (!Try(result, [&] { DemosaicCFA(cfa->Rows(), recovered->Rows(), h, w); })) return result;
  ClampRecovered(recovered->Rows(), h, w);
  cfa.reset();
  if (save) {
    Try(result, [&] {
      TBitmap view = ShowBitmap(h, w);
      PaintRecovered(view, recovered->Rows(), h, w);
      SaveBmpFile(view, SavedFilePath(settings.save_dir, path, "recovered"));
    });
  }

  // The measures, each on its own as its command.
  for (std::size_t i = 0; i < kMeasures.size(); ++i) {
    Try(result, [&] {
      result.values[i] = RunMeasure(kMeasures[i], original->Rows(), recovered->Rows(), h, w);
    });
  }

  if (save && settings.error_map) {
    Try(result, [&] {
      TBitmap map;
      PaintDeltaEMap(original->Rows(), recovered->Rows(), h, w, map);
      SaveBmpFile(map, SavedFilePath(settings.save_dir, path, "deltae"));
    });
  }
  return result;
}
