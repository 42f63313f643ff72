#include "report/run_report.h"

#include <array>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/errors.h"
#include "platform/png/png_writer.h"
#include "platform/replacing_file.h"

struct TRunReportState {
  std::string folder;  // DIR/
  mutable std::mutex mutex;
  std::vector<TPictureImages> pictures;  // by index
  std::vector<bool> observed;
  std::set<std::string> names;
  TDeltaEHistogram histogram;
  std::string first_error;

  void Finish(std::size_t index, TPictureImages images, const TDeltaEHistogram& picture) {
    std::lock_guard<std::mutex> lock(mutex);
    if (images.measured) histogram.Merge(picture);
    if (first_error.empty()) first_error = images.error;
    pictures[index] = std::move(images);
  }
};

namespace {

enum TView : std::size_t { kOriginal, kMosaic, kRecovered, kDeltaE, kViewCount };
constexpr std::array<const char*, kViewCount> kViewKinds = {"original", "mosaic", "recovered",
                                                            "deltae"};
// The views a window shows, in its order.
constexpr std::array<TView, 3> kWindowViews = {kOriginal, kRecovered, kDeltaE};
constexpr std::int32_t kZoom = 4;

std::size_t Bytes(std::int32_t pixels) {
  return 3 * static_cast<std::size_t>(pixels);
}

// The images of one picture, made as its rows pass: those of the run's first pair (the rows of
// the others pass by).
class TPictureReport : public TPictureObserver {
 public:
  static constexpr std::size_t kPair = 0;

  TPictureReport(std::shared_ptr<TRunReportState> shared, std::size_t index, std::string name)
      : shared_(std::move(shared)), index_(index) {
    result_.name = std::move(name);
  }

  void Begin(std::int32_t height, std::int32_t width, const std::vector<TRunPair>&) override {
    Guarded([&] {
      height_ = height;
      width_ = width;
      result_.height = height;
      result_.width = width;
      if (height <= 0 || width <= 0) return;
      // A name from a folder's subfolder ("train/0001") keeps its folder under the images.
      if (result_.name.find('/') != std::string::npos)
        std::filesystem::create_directories(std::filesystem::path(File("")).parent_path());
      for (std::size_t v = 0; v < kViewCount; ++v) {
        files_[v] = std::make_unique<TPngFileWriter>(File(kViewKinds[v]), width, height);
        thumbnails_[v].emplace(width, height);
      }
      windows_.emplace(height, width);
      band_.resize(Bytes(width) * kWindowViews.size() * kWindowSide);
      begun_ = true;
    });
  }

  void Row(const TPictureRow& row) override {
    if (row.pair != kPair || !begun_ || failed_) return;
    Guarded([&] {
      const std::array<const std::uint8_t*, kViewCount> views = {row.original, row.mosaic,
                                                                 row.recovered, row.heat_map};
      for (std::size_t v = 0; v < kViewCount; ++v) {
        files_[v]->WriteRow(views[v]);
        thumbnails_[v]->AddRow(views[v]);
      }
      histogram_.AddRegionRow(row.delta_e, row.row, height_, width_);
      KeepBandRow(row.row, views);
      if (windows_->AddRow(row.row, row.delta_e)) TakeCrops(row.row - (kWindowSide - 1));
      ++rows_;
    });
  }

  void End(const std::vector<bool>& pairs_complete) override {
    const bool complete = pairs_complete.size() > kPair && pairs_complete[kPair];
    if (complete && begun_ && !failed_ && rows_ == height_) {
      result_.measured = true;
      Guarded([&] {
        for (auto& file : files_)
          file->Commit();
        for (std::size_t v = 0; v < kViewCount; ++v)
          WriteThumbnail(v);
        result_.windows.clear();
        for (std::size_t k = 0; k < crops_.size(); ++k)
          WriteCrop(k);
        result_.thumbnail = thumbnails_[0]->Size();
        result_.written = true;
      });
    }
    Release();
    shared_->Finish(index_, std::move(result_), histogram_);
  }

 private:
  struct TCrop {
    TWindow window;
    std::array<std::vector<std::uint8_t>, kWindowViews.size()> views;  // 32 rows of 32 pixels
  };

  std::string File(const std::string& kind) const {
    return shared_->folder + ReportImage(result_.name, kind);
  }

  // Runs `work`; a failure ends the picture's images, its message kept.
  template <class TWork>
  void Guarded(const TWork& work) {
    try {
      work();
      return;
    } catch (const Exception& e) {
      result_.error = e.Message();
    } catch (const std::bad_alloc&) {
      result_.error = EOutOfMemory().Message();
    } catch (const std::exception& e) {
      result_.error = e.what();
    }
    failed_ = true;
    result_.written = false;
    Release();
  }

  // Drops every file not yet committed (their temporary files go with them) and the buffers.
  void Release() {
    for (auto& file : files_)
      file.reset();
    for (auto& thumbnail : thumbnails_)
      thumbnail.reset();
    std::vector<std::uint8_t>().swap(band_);
    crops_.clear();
  }

  void KeepBandRow(std::int32_t row, const std::array<const std::uint8_t*, kViewCount>& views) {
    const std::int32_t offset = row - kWindowOrigin;
    if (offset < 0) return;
    const std::size_t slot = static_cast<std::size_t>(offset % kWindowSide);
    for (std::size_t k = 0; k < kWindowViews.size(); ++k) {
      std::copy(views[kWindowViews[k]], views[kWindowViews[k]] + Bytes(width_),
                band_.begin() +
                    static_cast<std::ptrdiff_t>((slot * kWindowViews.size() + k) * Bytes(width_)));
    }
  }

  // After the band of windows from row `top` was ranked: the crops of the worst windows, the
  // new ones cut from the band's rows.
  void TakeCrops(std::int32_t top) {
    std::vector<TCrop> crops;
    for (const TWindow& window : windows_->Worst()) {
      if (window.row != top) {
        for (TCrop& old : crops_) {
          if (old.window.row == window.row && old.window.column == window.column)
            crops.push_back(std::move(old));
        }
        continue;
      }
      TCrop crop{window, {}};
      for (std::size_t k = 0; k < kWindowViews.size(); ++k) {
        for (std::int32_t r = 0; r < kWindowSide; ++r) {
          const auto from =
              band_.begin() +
              static_cast<std::ptrdiff_t>((static_cast<std::size_t>(r) * kWindowViews.size() + k) *
                                              Bytes(width_) +
                                          Bytes(window.column));
          crop.views[k].insert(crop.views[k].end(), from, from + Bytes(kWindowSide));
        }
      }
      crops.push_back(std::move(crop));
    }
    crops_ = std::move(crops);
  }

  void WriteThumbnail(std::size_t view) {
    const TThumbnail& thumbnail = *thumbnails_[view];
    TPngFileWriter file(shared_->folder + ReportThumbnail(result_.name, kViewKinds[view]),
                        thumbnail.Size().width, thumbnail.Size().height);
    for (std::int32_t r = 0; r < thumbnail.Size().height; ++r)
      file.WriteRow(thumbnail.Row(r));
    file.Commit();
  }

  // The crops of the k-th worst window, each pixel a 4 x 4 block.
  void WriteCrop(std::size_t k) {
    const TCrop& crop = crops_[k];
    std::vector<std::uint8_t> line(Bytes(kZoom * kWindowSide));
    for (std::size_t v = 0; v < kWindowViews.size(); ++v) {
      TPngFileWriter file(
          File("window" + std::to_string(k + 1) + "." + kViewKinds[kWindowViews[v]]),
          kZoom * kWindowSide, kZoom * kWindowSide);
      for (std::int32_t r = 0; r < kZoom * kWindowSide; ++r) {
        const std::uint8_t* source = crop.views[v].data() + Bytes((r / kZoom) * kWindowSide);
        for (std::int32_t c = 0; c < kZoom * kWindowSide; ++c)
          std::copy(source + Bytes(c / kZoom), source + Bytes(c / kZoom + 1),
                    line.begin() + static_cast<std::ptrdiff_t>(Bytes(c)));
        file.WriteRow(line.data());
      }
      file.Commit();
    }
    result_.windows.push_back(crop.window);
  }

  std::shared_ptr<TRunReportState> shared_;
  std::size_t index_;
  TPictureImages result_;
  std::int32_t height_ = 0;
  std::int32_t width_ = 0;
  std::int32_t rows_ = 0;
  bool begun_ = false;
  bool failed_ = false;
  std::array<std::unique_ptr<TPngFileWriter>, kViewCount> files_;
  std::array<std::optional<TThumbnail>, kViewCount> thumbnails_;
  std::optional<TWorstWindows> windows_;
  TDeltaEHistogram histogram_;
  std::vector<std::uint8_t> band_;  // the rows of the band of windows passing, three views each
  std::vector<TCrop> crops_;        // of the worst windows so far, in Worst() order
};

}  // namespace

TRunReport::TRunReport(const std::string& folder) : shared_(std::make_shared<TRunReportState>()) {
  shared_->folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const std::string images = shared_->folder + "images";
  std::error_code error;
  std::filesystem::create_directories(images, error);
  if (!std::filesystem::is_directory(images)) throw EFCreateError(images);
}

TRunReport::~TRunReport() = default;

std::unique_ptr<TPictureObserver> TRunReport::Observe(std::size_t index, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (index < shared_->observed.size() && shared_->observed[index])
      throw std::logic_error("picture observed twice");
    if (!shared_->names.insert(name).second) throw std::logic_error("two pictures named " + name);
    if (shared_->pictures.size() <= index) {
      shared_->pictures.resize(index + 1);
      shared_->observed.resize(index + 1);
    }
    shared_->observed[index] = true;
    shared_->pictures[index].name = name;
  }
  return std::make_unique<TPictureReport>(shared_, index, name);
}

void TRunReport::WritePage(const TReportTable& table) {
  std::string page;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    page = PageHtml(table, shared_->pictures, shared_->histogram);
  }
  TReplacingFile file(shared_->folder + "index.html");
  file.Write(page.data(), page.size());
  file.Commit();
}

std::string TRunReport::ImagesError() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->first_error;
}

TPictureImages TRunReport::Images(std::size_t index) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return index < shared_->pictures.size() ? shared_->pictures[index] : TPictureImages{};
}
