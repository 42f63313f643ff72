/*
 * Finds an outside reconstruction of a picture by its save name and scores it against the
 * original. ScoreFileOf picks the single matching file in the folder. ScorePicture opens both
 * decoders and reserves memory for them and for two 16-row chunks, then feeds each pair of chunks
 * to every measure that started. A failure of the whole picture is caught at the end and clears
 * all values, while a measure's own failure is kept in its step and reported after the rows.
 */
#include "command/score_run.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "command/fault_guard.h"
#include "command/memory_budget.h"
#include "command/picture_run_parts.h"
#include "platform/memory.h"

namespace fs = std::filesystem;

namespace {

using picture_run::ErrorOf;
using picture_run::TStep;
using picture_run::TStepError;

// Sets both the size of the byte and pixel buffers and the largest batch handed to AddRows; the
// last batch of a picture may be shorter.
constexpr std::int32_t kScoreRows = 16;  // rows read from each file at a time

// A failure of the row that is no platform error: the text is the row's error.
struct TScoreError {
  std::string text;
};

// Width comes first: 640 and 480 give "640 × 480".
std::string Size(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + " \u00d7 " + std::to_string(height);
}

}  // namespace

std::string ScoreFileOf(const std::string& dir, const std::string& picture) {
  const std::string name = SaveName(picture);
  std::vector<std::string> found;
  std::error_code error;
  // Failing to open or step through the folder gives an error with the folder's name and the
  // system message; an entry whose type cannot be read just does not match, since type_error is
  // never checked.
  fs::directory_iterator it(dir, error);
  if (error) throw TScoreError{"Cannot read folder " + dir + ": " + error.message()};
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) throw TScoreError{"Cannot read folder " + dir + ": " + error.message()};
    const std::string file = it->path().filename().string();
    std::error_code type_error;
    if (SaveName(file) == name && IsReadablePictureName(file) && it->is_regular_file(type_error))
      found.push_back(file);
  }
  // No match is not an error here; the caller turns the empty string into its own message.
  if (found.empty()) return "";
  // Sorting makes the file list in the several-files message the same on every run.
  std::sort(found.begin(), found.end());
  if (found.size() > 1) {
    std::string files;
    for (const std::string& file : found)
      files += (files.empty() ? "" : ", ") + file;
    throw TScoreError{"Several reconstructions of " + name + " in " + dir + ": " + files};
  }
  // A slash is added only when the folder does not already end with one, so "out" and "out/" both
  // give "out/" followed by the file name.
  return (dir.back() == '/' ? dir : dir + "/") + found.front();
}

TPairResult ScorePicture(const std::string& picture, const TScoreSource& source,
                         const TPictureRunSettings& settings) {
  TPairResult result;
  result.values.resize(settings.measures.size());
  const auto fail = [&](const TStepError& error) { picture_run::Fail(result, error); };
  TFaultGuard decode_guard;
  std::vector<TStep> steps(settings.measures.size());
  try {
    // The original first: its errors are the picture's, as in the pairs' rows.
    const std::unique_ptr<TPictureReader> original = settings.open(FullPath(picture));
    // The original's load is checked before the folder is searched, so an oversized original is
    // reported rather than a missing reconstruction.
    EnsureLoadFits(original->Height(), original->Width(), original->DecoderBytes());
    const std::string file = ScoreFileOf(source.dir, picture);
    if (file.empty())
      throw TScoreError{"No reconstruction of " + SaveName(picture) + " in " + source.dir};
    const std::unique_ptr<TPictureReader> recovered = OpenAnyPicture(FullPath(file));
    const std::int32_t h = original->Height(), w = original->Width();
    // Both files must have the same size, because their rows are read side by side and paired
    // pixel for pixel.
    if (recovered->Height() != h || recovered->Width() != w)
      throw TScoreError{"The reconstruction " + file + " is " +
                        Size(recovered->Width(), recovered->Height()) + ", the picture " +
                        Size(w, h)};
    EnsureLoadFits(h, w, recovered->DecoderBytes());
    decode_guard.Collect();

    // Both decoders, a chunk of rows of each as bytes and as pixels.
    const std::uint64_t line = CheckedBytes(static_cast<std::uint64_t>(w), 3);
    const std::uint64_t pixels = CheckedBytes(static_cast<std::uint64_t>(w), sizeof(TRGBPixel));
    const std::uint64_t bytes =
        CheckedSum(CheckedSum(original->DecoderBytes(), recovered->DecoderBytes()),
                   CheckedBytes(CheckedSum(line, pixels), 2 * kScoreRows));
    // The reservation lasts until the function returns and so covers the buffers below; without a
    // budget only EnsureFitsInMemory checks the total.
    TMemoryBudget::TReservation reservation;
    if (settings.budget != nullptr) {
      reservation = settings.budget->Reserve(bytes);
    } else {
      EnsureFitsInMemory(bytes);
    }
    std::vector<std::unique_ptr<TMeasureAccumulator>> measures;
    for (std::size_t i = 0; i < settings.measures.size(); ++i) {
      // A measure that fails to start leaves a null entry, which keeps the indexes matched with
      // settings.measures and steps, and records the failure in its step.
      try {
        measures.push_back(settings.measures[i]->start(h, w, settings.border));
      } catch (...) {
        measures.emplace_back();
        steps[i].Fail(std::current_exception());
      }
    }
    const std::size_t wl = static_cast<std::size_t>(w);
    // Bytes and pixels get one block each: the first kScoreRows rows belong to the original and
    // the next kScoreRows to the reconstruction, indexed by the pointer tables below.
    std::vector<std::uint8_t> chunks(2 * kScoreRows * 3 * wl);
    std::vector<TRGBPixel> rows(2 * kScoreRows * wl);
    std::uint8_t* lines[2][kScoreRows];
    TRGBPixel* first[kScoreRows];
    TRGBPixel* second[kScoreRows];
    for (std::int32_t k = 0; k < kScoreRows; ++k) {
      const std::size_t at = static_cast<std::size_t>(k);
      lines[0][k] = chunks.data() + at * 3 * wl;
      lines[1][k] = chunks.data() + (kScoreRows + at) * 3 * wl;
      first[k] = rows.data() + at * wl;
      second[k] = rows.data() + (kScoreRows + at) * wl;
    }
    for (std::int32_t r = 0; r < h; r += kScoreRows) {
      // The last chunk holds whatever rows are left: h = 40 gives chunks of 16, 16 and 8 rows,
      // starting at rows 0, 16 and 32.
      const std::int32_t n = std::min(kScoreRows, h - r);
      original->ReadRows(lines[0], n);
      // decode_guard is collected after every read but raised only once all rows are read, below.
      decode_guard.Collect();
      recovered->ReadRows(lines[1], n);
      decode_guard.Collect();
      for (std::int32_t k = 0; k < n; ++k) {
        CopyBgrRowToPixels(lines[0][k], first[k], w);
        CopyBgrRowToPixels(lines[1][k], second[k], w);
      }
      for (std::size_t i = 0; i < measures.size(); ++i) {
        if (!measures[i]) continue;
        try {
          // A measure that throws is dropped so it gets no later rows, while the other measures go
          // on.
          measures[i]->AddRows(first, second, r, n);
        } catch (...) {
          steps[i].Fail(std::current_exception());
          measures[i].reset();
        }
        steps[i].guard.Collect();
      }
    }
    decode_guard.RaiseCollected();
    for (std::size_t i = 0; i < measures.size(); ++i) {
      // The value is asked only of a measure still held whose step's Settle() returns false; a
      // failure there is kept in the step, and every step's error is then reported in measure
      // order.
      if (!steps[i].Settle() && measures[i]) {
        try {
          result.values[i] = Guarded([&] { return measures[i]->Value(); });
        } catch (...) {
          steps[i].Fail(std::current_exception());
        }
      }
      if (steps[i].error) fail(*steps[i].error);
    }
  } catch (const TScoreError& e) {
    // A failure of the whole picture empties every value, including any already computed; a
    // TScoreError's text becomes the row's error with an empty second part.
    std::fill(result.values.begin(), result.values.end(), std::nullopt);
    fail({e.text, ""});
  } catch (...) {
    std::fill(result.values.begin(), result.values.end(), std::nullopt);
    fail(ErrorOf(std::current_exception()));
  }
  return result;
}
