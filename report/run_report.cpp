#include "report/run_report.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "metrics/srgb/srgb_rows.h"
#include "platform/errors.h"
#include "platform/png/png_writer.h"
#include "platform/replacing_file.h"
#include "report/error_scale.h"
#include "report/row_pipe.h"

struct TRunReportState {
  std::string folder;        // DIR/
  bool delta_e2000 = false;  // the maps and windows of the per-pixel CIEDE2000
  std::string images;        // where the images are written: a new folder beside DIR/images, put in
                             // its place by WritePage, the earlier run's images going as a whole
  bool images_placed = false;
  mutable std::mutex mutex;
  std::vector<TPictureImages> pictures;  // by index
  std::vector<bool> observed;
  std::set<std::string> names;
  TDeltaEHistogram histogram;
  TIndexCounts counts;                     // of every measured pixel of the run, every pair's
  std::vector<std::string> palette_files;  // in the images folder: the maps, filled in at the end

  void Finish(std::size_t index, TPictureImages images, const TDeltaEHistogram& picture,
              const TIndexCounts& picture_counts, std::vector<std::string> maps) {
    std::lock_guard<std::mutex> lock(mutex);
    if (images.measured) {
      histogram.Merge(picture);
      counts.Merge(picture_counts);
    }
    if (images.written) palette_files.insert(palette_files.end(), maps.begin(), maps.end());
    pictures[index] = std::move(images);
  }
};

namespace {

enum TView : std::size_t { kOriginal, kMosaic, kRecovered, kDeltaE, kViewCount };
constexpr std::array<const char*, kViewCount> kViewKinds = {"original", "mosaic", "recovered",
                                                            "deltae"};
// The views a window shows, in its order.
constexpr std::array<TView, 3> kWindowViews = {kOriginal, kRecovered, kDeltaE};
constexpr std::size_t kBandViews = kWindowViews.size();
constexpr std::int32_t kZoom = 4;
// Bands of windows kept for the comparison until every pair has passed them. The pairs share
// the decoded rows, so no live pair falls a band behind another; a pair that stopped part way
// lets the bands past it go unranked.
constexpr std::size_t kPendingBands = 4;

std::size_t Bytes(std::int32_t pixels) {
  return 3 * static_cast<std::size_t>(pixels);
}

// Bytes a pixel of a view: the heat map's are palette indices (error_scale.h).
std::size_t PixelBytes(std::size_t band_view) {
  return kWindowViews[band_view] == kDeltaE ? 1 : 3;
}

// 32 rows of 32 pixels of one view, cut from a band of rows (kBandViews views a row, each with
// room for 3 bytes a pixel).
std::vector<std::uint8_t> Crop(const std::vector<std::uint8_t>& band, std::int32_t width,
                               std::size_t view, std::int32_t column) {
  const std::size_t bytes = PixelBytes(view);
  std::vector<std::uint8_t> crop;
  crop.reserve(bytes * kWindowSide * kWindowSide);
  for (std::int32_t r = 0; r < kWindowSide; ++r) {
    const auto from =
        band.begin() + static_cast<std::ptrdiff_t>(
                           (static_cast<std::size_t>(r) * kBandViews + view) * Bytes(width) +
                           bytes * static_cast<std::size_t>(column));
    crop.insert(crop.end(), from, from + static_cast<std::ptrdiff_t>(bytes * kWindowSide));
  }
  return crop;
}

// A crop of `bytes` a pixel (3: blue, green, red; 1: palette indices), each pixel a 4 x 4 block.
void WriteZoomed(const std::string& path, const std::vector<std::uint8_t>& crop,
                 std::size_t bytes) {
  std::vector<std::uint8_t> line(bytes * kZoom * kWindowSide);
  TPngFileWriter file(path, kZoom * kWindowSide, kZoom * kWindowSide,
                      bytes == 1 ? TPngColour::kPalette : TPngColour::kRgb);
  for (std::int32_t r = 0; r < kZoom * kWindowSide; ++r) {
    const std::uint8_t* source =
        crop.data() + bytes * static_cast<std::size_t>(r / kZoom) * kWindowSide;
    for (std::size_t c = 0; c < kZoom * kWindowSide; ++c)
      std::copy(source + bytes * (c / kZoom), source + bytes * (c / kZoom + 1),
                line.begin() + static_cast<std::ptrdiff_t>(bytes * c));
    file.WriteRow(line.data());
  }
  file.Commit();
}

// The images of one picture, made as its rows pass: every pair's, from the rows of its own
// thread; the original from the first pair's rows, a pattern's mosaic from its first pair's.
// With one pair, the windows of largest mean Delta E; with several, those where the pairs'
// means spread most, ranked once every pair has passed a band.
class TPictureReport : public TPictureObserver {
 public:
  TPictureReport(std::shared_ptr<TRunReportState> shared, std::size_t index, std::string name)
      : shared_(std::move(shared)), index_(index) {
    result_.name = std::move(name);
  }

  void Begin(std::int32_t height, std::int32_t width, const std::vector<TRunPair>& pairs) override {
    Guarded([&] {
      height_ = height;
      width_ = width;
      region_ = MeasuredRegion(height, width);
      result_.height = height;
      result_.width = width;
      compare_ = pairs.size() > 1;
      pairs_.resize(pairs.size());
      if (compare_) result_.pairs.resize(pairs.size());
      if (height <= 0 || width <= 0) return;
      // A name from a folder's subfolder ("train/0001") keeps its folder under the images.
      if (result_.name.find('/') != std::string::npos)
        std::filesystem::create_directories(std::filesystem::path(File("")).parent_path());
      for (std::size_t p = 0; p < pairs.size(); ++p) {
        TPairState& pair = pairs_[p];
        std::array<std::string, kViewCount> kinds;
        kinds[kOriginal] = "original";
        kinds[kMosaic] = SavedKind(TSavedImage::kMosaic, pairs[p], compare_);
        kinds[kRecovered] = SavedKind(TSavedImage::kRecovered, pairs[p], compare_);
        kinds[kDeltaE] = SavedKind(TSavedImage::kDeltaE, pairs[p], compare_);
        bool first_of_pattern = true;
        for (std::size_t q = 0; q < p; ++q)
          first_of_pattern = first_of_pattern && !(pairs[q].pattern == pairs[p].pattern);
        for (std::size_t v = 0; v < kViewCount; ++v) {
          if (v == kOriginal && p != 0) continue;
          if (v == kMosaic && !first_of_pattern) continue;
          pair.files[v] = std::make_unique<TPngFileWriter>(
              File(kinds[v]), width, height, v == kDeltaE ? TPngColour::kPalette : TPngColour::kRgb,
              TPngEffort::kFast);
          if (v != kDeltaE) pair.thumbnails[v].emplace(width, height);
          pair.kinds[v] = kinds[v];
        }
        pair.map_thumbnail.emplace(width, height, region_.first_column, region_.end_column);
        pair.indices.resize(static_cast<std::size_t>(width));
        if (shared_->delta_e2000) {
          pair.original.resize(static_cast<std::size_t>(width));
          pair.recovered.resize(static_cast<std::size_t>(width));
          pair.delta_e.resize(static_cast<std::size_t>(width));
        }
        if (compare_) {
          result_.pairs[p] = {pairs[p].Name(), kinds[kMosaic], kinds[kRecovered], kinds[kDeltaE],
                              false};
        }
        pair.windows.emplace(height, width);
        pair.band.resize(Bytes(width) * kBandViews * kWindowSide);
      }
      pipe_ = std::make_unique<TRowPipe>(Bytes(width));
      begun_ = true;
    });
  }

  void Row(const TPictureRow& row) override {
    if (!begun_ || failed_ || row.pair >= pairs_.size()) return;
    TPairState& pair = pairs_[row.pair];
    Guarded([&] {
      const double* delta_e = shared_->delta_e2000 ? DeltaE2000(pair, row) : row.delta_e;
      IndexRow(delta_e, row.row, region_, width_, pair.indices.data());
      const std::array<const std::uint8_t*, kViewCount> views = {
          row.original, row.mosaic, row.recovered, pair.indices.data()};
      for (std::size_t v = 0; v < kViewCount; ++v) {
        if (!pair.files[v]) continue;
        if (v == kOriginal || v == kMosaic || (v == kRecovered && !compare_)) {
          pipe_->Post(pair.files[v].get(), &*pair.thumbnails[v], views[v], Bytes(width_));
          continue;
        }
        pair.files[v]->WriteRow(views[v]);
        if (pair.thumbnails[v]) pair.thumbnails[v]->AddRow(views[v]);
      }
      pair.map_thumbnail->AddRow(delta_e,
                                 row.row >= region_.first_row && row.row < region_.end_row);
      pair.counts.AddRow(pair.indices.data(), width_);
      pair.histogram.AddRegionRow(delta_e, row.row, height_, width_);
      KeepBandRow(pair, row.row, views);
      if (pair.windows->AddRow(row.row, delta_e)) {
        const std::int32_t top = row.row - (kWindowSide - 1);
        compare_ ? PassBand(row.pair, top) : TakeCrops(pair, top);
      }
      ++pair.rows;
    });
  }

  void End(const std::vector<bool>& pairs_complete) override {
    bool complete = begun_ && !failed_;
    for (std::size_t p = 0; p < pairs_.size(); ++p)
      complete =
          complete && p < pairs_complete.size() && pairs_complete[p] && pairs_[p].rows == height_;
    if (complete) {
      result_.measured = true;
      Guarded([&] {
        pipe_->Drain();
        for (TPairState& pair : pairs_)
          for (auto& file : pair.files)
            if (file) file->Commit();
        for (TPairState& pair : pairs_) {
          for (std::size_t v = 0; v < kViewCount; ++v)
            if (pair.thumbnails[v]) WriteThumbnail(pair, v);
          WriteMapThumbnail(pair);
          maps_.push_back(ReportImageName(result_.name, pair.kinds[kDeltaE]));
        }
        result_.thumbnail = pairs_[0].thumbnails[kOriginal]->Size();
        if (compare_) {
          WriteComparedCrops();
          for (TPairImages& images : result_.pairs)
            images.written = true;
        } else {
          result_.windows.clear();
          for (std::size_t k = 0; k < crops_.size(); ++k)
            WriteCrops(k);
        }
        result_.written = true;
      });
    }
    TDeltaEHistogram histogram;
    TIndexCounts counts;
    for (const TPairState& pair : pairs_) {
      histogram.Merge(pair.histogram);
      counts.Merge(pair.counts);
    }
    Release();
    shared_->Finish(index_, std::move(result_), histogram, counts, std::move(maps_));
  }

 private:
  struct TCrop {
    TWindow window;
    std::array<std::vector<std::uint8_t>, kBandViews> views;  // 32 rows of 32 pixels
  };

  struct TPairState {
    std::array<std::unique_ptr<TPngFileWriter>, kViewCount> files;  // null: not this pair's
    std::array<std::optional<TThumbnail>, kViewCount> thumbnails;
    std::array<std::string, kViewCount> kinds;
    std::optional<TValueThumbnail> map_thumbnail;  // of the Delta E, indexed at the end
    std::vector<std::uint8_t> indices;             // the map's row being written
    std::vector<TRGBPixel> original, recovered;    // with CIEDE2000: the row's pixels
    std::vector<double> delta_e;                   // and their differences
    TIndexCounts counts;
    std::optional<TWorstWindows> windows;
    TDeltaEHistogram histogram;
    std::vector<std::uint8_t> band;  // the rows of the band of windows passing, three views each
    std::int32_t rows = 0;
  };

  // The row's CIEDE2000 on sRGB-decoded Lab, pixel by pixel, from its views.
  const double* DeltaE2000(TPairState& pair, const TPictureRow& row) {
    for (std::int32_t c = 0; c < width_; ++c) {
      const std::uint8_t* o = row.original + 3 * static_cast<std::size_t>(c);
      const std::uint8_t* r = row.recovered + 3 * static_cast<std::size_t>(c);
      pair.original[c] = {o[2], o[1], o[0]};
      pair.recovered[c] = {r[2], r[1], r[0]};
    }
    SrgbDeltaERow(TDeltaEKind::kCIEDE2000, pair.original.data(), pair.recovered.data(), width_,
                  pair.delta_e.data());
    return pair.delta_e.data();
  }

  // A band every pair has not yet passed: each pair's windows and rows once it has.
  struct TPendingBand {
    std::int32_t top;
    std::vector<std::vector<TWindow>> windows;  // a pair each, empty until it passed
    std::vector<std::vector<std::uint8_t>> rows;
    std::size_t passed = 0;
  };

  // A window of the comparison: the original's crop, and each pair's reconstruction and Delta E.
  struct TComparedCrop {
    TComparedWindow window;
    std::vector<std::uint8_t> original;
    std::vector<std::array<std::vector<std::uint8_t>, 2>> pairs;
  };

  std::string File(const std::string& kind) const {
    return shared_->images + ReportImageName(result_.name, kind);
  }

  // Runs `work`; a failure ends the picture's images, its message kept. The files go at End:
  // the other pairs' threads may be writing theirs.
  template <class TWork>
  void Guarded(const TWork& work) {
    std::string error;
    try {
      work();
      return;
    } catch (const Exception& e) {
      error = e.Message();
    } catch (const std::bad_alloc&) {
      error = EOutOfMemory().Message();
    } catch (const std::exception& e) {
      error = e.what();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (result_.error.empty()) result_.error = error;
    failed_ = true;
  }

  // Drops every file not yet committed (their temporary files go with them) and the buffers.
  void Release() {
    pipe_.reset();  // first: it writes into the pairs' files
    pairs_.clear();
    crops_.clear();
    pending_.clear();
    compared_.clear();
  }

  void KeepBandRow(TPairState& pair, std::int32_t row,
                   const std::array<const std::uint8_t*, kViewCount>& views) {
    const std::int32_t offset = row - kWindowOrigin;
    if (offset < 0 || pair.band.empty()) return;
    const std::size_t slot = static_cast<std::size_t>(offset % kWindowSide);
    for (std::size_t k = 0; k < kBandViews; ++k) {
      const std::size_t bytes = PixelBytes(k) * static_cast<std::size_t>(width_);
      std::copy(
          views[kWindowViews[k]], views[kWindowViews[k]] + bytes,
          pair.band.begin() + static_cast<std::ptrdiff_t>((slot * kBandViews + k) * Bytes(width_)));
    }
  }

  // One pair: after the band of windows from row `top` was ranked, the crops of the worst
  // windows, the new ones cut from the band's rows.
  void TakeCrops(TPairState& pair, std::int32_t top) {
    std::vector<TCrop> crops;
    for (const TWindow& window : pair.windows->Worst()) {
      if (window.row != top) {
        for (TCrop& old : crops_) {
          if (old.window.row == window.row && old.window.column == window.column)
            crops.push_back(std::move(old));
        }
        continue;
      }
      TCrop crop{window, {}};
      for (std::size_t k = 0; k < kBandViews; ++k)
        crop.views[k] = Crop(pair.band, width_, k, window.column);
      crops.push_back(std::move(crop));
    }
    crops_ = std::move(crops);
  }

  // Several pairs: pair `p` has passed the band from row `top`; once every pair has, its
  // windows are ranked by the spread of their means and the new worst ones cut.
  void PassBand(std::size_t p, std::int32_t top) {
    std::vector<std::uint8_t> rows(pairs_[p].band.size());
    std::lock_guard<std::mutex> lock(mutex_);
    auto band = std::find_if(pending_.begin(), pending_.end(),
                             [&](const TPendingBand& b) { return b.top == top; });
    if (band == pending_.end()) {
      if (pending_.size() == kPendingBands) pending_.erase(pending_.begin());
      pending_.push_back({top, std::vector<std::vector<TWindow>>(pairs_.size()),
                          std::vector<std::vector<std::uint8_t>>(pairs_.size()), 0});
      band = pending_.end() - 1;
    }
    band->windows[p] = pairs_[p].windows->Band();
    band->rows[p].swap(pairs_[p].band);
    pairs_[p].band.swap(rows);
    if (++band->passed < pairs_.size()) return;

    for (std::size_t j = 0; j < band->windows[0].size(); ++j) {
      std::vector<double> means;
      for (const std::vector<TWindow>& windows : band->windows)
        means.push_back(windows[j].mean_delta_e);
      const TWindow& at = band->windows[0][j];
      if (!ranking_.Add(TComparedWindow::Of(at.row, at.column, std::move(means)))) continue;
      TComparedCrop crop;
      crop.window = TComparedWindow::Of(at.row, at.column, {});
      crop.original = Crop(band->rows[0], width_, 0, at.column);
      for (const std::vector<std::uint8_t>& pair_rows : band->rows)
        crop.pairs.push_back(
            {Crop(pair_rows, width_, 1, at.column), Crop(pair_rows, width_, 2, at.column)});
      compared_.push_back(std::move(crop));
    }
    // Only the crops of the windows ranked now are kept.
    std::vector<TComparedCrop> kept;
    for (const TComparedWindow& window : ranking_.Worst()) {
      for (TComparedCrop& crop : compared_) {
        if (crop.window.row == window.row && crop.window.column == window.column) {
          crop.window = window;
          kept.push_back(std::move(crop));
          break;
        }
      }
    }
    compared_ = std::move(kept);
    pending_.erase(band);
  }

  void WriteThumbnail(const TPairState& pair, std::size_t view) {
    const TThumbnail& thumbnail = *pair.thumbnails[view];
    TPngFileWriter file(shared_->images + ReportThumbnailName(result_.name, pair.kinds[view]),
                        thumbnail.Size().width, thumbnail.Size().height);
    for (std::int32_t r = 0; r < thumbnail.Size().height; ++r)
      file.WriteRow(thumbnail.Row(r));
    file.Commit();
  }

  // The thumbnail of a pair's heat map: the mean Delta E of each box as an index.
  void WriteMapThumbnail(const TPairState& pair) {
    const TValueThumbnail& thumbnail = *pair.map_thumbnail;
    const std::string name = ReportThumbnailName(result_.name, pair.kinds[kDeltaE]);
    TPngFileWriter file(shared_->images + name, thumbnail.Size().width, thumbnail.Size().height,
                        TPngColour::kPalette);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(thumbnail.Size().width));
    for (std::int32_t r = 0; r < thumbnail.Size().height; ++r) {
      const double* means = thumbnail.Row(r);
      for (std::size_t c = 0; c < line.size(); ++c)
        line[c] = std::isnan(means[c]) ? kFrameIndex : DeltaEIndex(means[c]);
      file.WriteRow(line.data());
    }
    file.Commit();
    maps_.push_back(name);
  }

  void WriteCrop(const std::string& kind, const std::vector<std::uint8_t>& crop,
                 std::size_t bytes) {
    WriteZoomed(File(kind), crop, bytes);
    if (bytes == 1) maps_.push_back(ReportImageName(result_.name, kind));
  }

  // The crops of the k-th worst window of a single pair.
  void WriteCrops(std::size_t k) {
    const TCrop& crop = crops_[k];
    const std::string prefix = "window" + std::to_string(k + 1) + ".";
    for (std::size_t v = 0; v < kBandViews; ++v)
      WriteCrop(prefix + kViewKinds[kWindowViews[v]], crop.views[v], PixelBytes(v));
    result_.windows.push_back(crop.window);
  }

  void WriteComparedCrops() {
    result_.compared.clear();
    for (std::size_t k = 0; k < compared_.size(); ++k) {
      const TComparedCrop& crop = compared_[k];
      const std::string prefix = "window" + std::to_string(k + 1) + ".";
      WriteCrop(prefix + "original", crop.original, 3);
      for (std::size_t p = 0; p < crop.pairs.size(); ++p) {
        WriteCrop(prefix + result_.pairs[p].recovered, crop.pairs[p][0], 3);
        WriteCrop(prefix + result_.pairs[p].deltae, crop.pairs[p][1], 1);
      }
      result_.compared.push_back(crop.window);
    }
  }

  std::shared_ptr<TRunReportState> shared_;
  std::size_t index_;
  std::mutex mutex_;  // the error, and the bands the pairs pass
  TPictureImages result_;
  std::int32_t height_ = 0;
  std::int32_t width_ = 0;
  TMeasuredRegion region_{0, 0, 0, 0};
  std::vector<std::string> maps_;  // the palette files written, in the images folder
  bool compare_ = false;
  bool begun_ = false;
  std::atomic<bool> failed_{false};
  std::vector<TPairState> pairs_;
  // Writes the original and the mosaics (and their thumbnails) on a core of its own, and with
  // one pair its reconstruction too; the pairs' threads write the rest (with several pairs each
  // runs on its own thread).
  std::unique_ptr<TRowPipe> pipe_;
  std::vector<TCrop> crops_;             // one pair: of the worst windows so far, in Worst() order
  std::vector<TPendingBand> pending_;    // several pairs: bands not every pair has passed
  TSpreadRanking ranking_;               // the windows of largest spread so far
  std::vector<TComparedCrop> compared_;  // their crops, in ranking_'s order
};

}  // namespace

namespace {

// A folder beside `target` under a name no other entry has, made empty: "FOLDER/.NAME.PID-N.KIND";
// empty when none can be made.
std::string FolderBeside(const std::string& target, const char* kind) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = FolderOf(target) + "/." + NameOf(target) + "." +
                             std::to_string(::getpid()) + "-" + std::to_string(counter++) + "." +
                             kind;
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) return path;
    if (!std::filesystem::exists(path, error)) return "";
  }
  return "";
}

}  // namespace

TRunReport::TRunReport(const std::string& folder, const std::vector<const TMeasure*>& measures)
    : shared_(std::make_shared<TRunReportState>()) {
  shared_->folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const TMeasure* measure : measures)
    shared_->delta_e2000 =
        shared_->delta_e2000 || std::string(measure->caption) == kMapDeltaE2000Column;
  const std::string images = shared_->folder + "images";
  std::error_code error;
  std::filesystem::create_directories(folder.empty() ? "." : folder, error);
  const std::string fresh = FolderBeside(images, "new");
  if (fresh.empty()) throw EFCreateError(images);
  shared_->images = fresh + "/";
}

TRunReport::~TRunReport() {
  if (shared_->images_placed) return;
  std::error_code error;
  std::filesystem::remove_all(shared_->images, error);
}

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
    const double scale = FittedScale(shared_->counts);
    page = PageHtml(table, shared_->pictures, shared_->histogram, scale);
    if (!shared_->images_placed) {
      TPngPaletteColour palette[256];
      ScalePalette(scale, palette);
      for (const std::string& name : shared_->palette_files)
        PatchPngPalette(shared_->images + name, palette);
    }
  }
  TReplacingFile file(shared_->folder + "index.html");
  file.Write(page.data(), page.size());
  PlaceImages();
  file.Commit();
}

double TRunReport::Scale() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return FittedScale(shared_->counts);
}

// The new images folder takes the place of DIR/images: an earlier one is moved aside first (a
// folder that holds files cannot be renamed over) and removed after.
void TRunReport::PlaceImages() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->images_placed) return;
  const std::string images = shared_->folder + "images";
  std::string fresh = shared_->images;
  fresh.pop_back();
  std::string old;
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(images, error))) {
    old = FolderBeside(images, "old");
    if (old.empty() || ::rename(images.c_str(), old.c_str()) != 0) throw EFCreateError(images);
  }
  if (::rename(fresh.c_str(), images.c_str()) != 0) {
    if (!old.empty()) ::rename(old.c_str(), images.c_str());
    throw EFCreateError(images);
  }
  shared_->images_placed = true;
  shared_->images = images + "/";
  SyncFolder(FolderOf(images));
  if (!old.empty()) std::filesystem::remove_all(old, error);
}

std::string TRunReport::ImagesError() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  for (const TPictureImages& images : shared_->pictures)
    if (!images.error.empty()) return images.error;
  return "";
}

TPictureImages TRunReport::Images(std::size_t index) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return index < shared_->pictures.size() ? shared_->pictures[index] : TPictureImages{};
}
