#include "cli/pipeline.h"

#include <filesystem>
#include <new>
#include <optional>

#include "cfa/demosaic.h"
#include "cfa/mosaic.h"
#include "cli/error_map.h"
#include "cli/inputs.h"
#include "command/views.h"
#include "imaging/picture_file.h"
#include "imaging/working_images.h"
#include "platform/bitmap.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"
#include "platform/fpu.h"
#include "platform/memory.h"
#include "command/memory_budget.h"
#include "platform/messages.h"

namespace {

// Runs one command's work, its floating-point faults its errors; a failure becomes the picture's
// error (the first one is kept) and false.
template <class Step>
bool Try(TPictureResult& result, Step&& step) {
  std::string text;
  try {
    ClearFloatingPointFaults();  // as each command of the window does
    step();
    CheckFloatingPointFaults();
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

// The file dialogs hand the commands full paths, and the messages name the file by them.
std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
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
  // Save File on the bitmap on view; a failure is the picture's error, the run goes on.
  const auto save_as = [&](const TBitmap& bitmap, const char* kind) {
    Try(result,
        [&] { SaveBmpFile(bitmap, FullPath(SavedFilePath(settings.save_dir, path, kind))); });
  };

  // Load File: decode by the file type rule; the working images and imgShow's bitmap must fit
  // before anything is allocated; then the copy into OriginalImage.
  TBitmap picture;
  std::optional<TRowTable<TCFASample>> cfa;
  std::optional<TRowTable<TRGBPixel>> original;
  std::optional<TRowTable<TRGBPixel>> recovered;
  const bool loaded = Try(result, [&] {
    DecodePictureFile(FullPath(path), picture);
    result.decoded = true;
    result.height = picture.Height();
    result.width = picture.Width();
    EnsureFitsInMemory(WorkingImagesBytes(picture.Height(), picture.Width()) +
                       CheckedBytes(static_cast<std::uint64_t>(picture.Width()), 3,
                                    static_cast<std::uint64_t>(picture.Height())));
    cfa.emplace(picture.Height(), picture.Width());
    original.emplace(picture.Height(), picture.Width());
    recovered.emplace(picture.Height(), picture.Width());
    CopyBitmapToImage(picture, original->Rows(), picture.Height(), picture.Width());
  });
  if (!loaded) return result;
  const std::int32_t h = result.height;
  const std::int32_t w = result.width;
  if (save) save_as(picture, "original");
  TBitmap().Swap(picture);  // the decoded rows are not needed any more

  // mosaic, painted into a fresh imgShow bitmap as the first load prepares it.
  TBitmap view;
  if (!Try(result, [&] {
        SampleMosaic(original->Rows(), cfa->Rows(), h, w);
        if (save) {
          view = ShowBitmap(h, w);
          PaintMosaic(view, cfa->Rows(), h, w);
        }
      }))
    return result;
  if (save) save_as(view, "mosaic");

  // Demosaic, painted over the mosaic view.
  if (!Try(result, [&] {
        DemosaicCFA(cfa->Rows(), recovered->Rows(), h, w);
        ClampRecovered(recovered->Rows(), h, w);
        if (save) PaintRecovered(view, recovered->Rows(), h, w);
      }))
    return result;
  cfa.reset();
  if (save) save_as(view, "recovered");
  TBitmap().Swap(view);

  // The measures, each on its own as its command.
  for (std::size_t i = 0; i < kMeasures.size(); ++i) {
    Try(result, [&] {
      result.values[i] = RunMeasure(kMeasures[i], original->Rows(), recovered->Rows(), h, w);
    });
  }

  if (save && settings.error_map) {
    TBitmap map;
    if (Try(result, [&] { PaintDeltaEMap(original->Rows(), recovered->Rows(), h, w, map); }))
      save_as(map, "deltae");
  }
  return result;
}
