/*
 * Builds the table of reconstruction methods and runs them. Each entry is a set of function
 * pointers: a pattern test, a too-small check, a bound on streamed allocation, a streamed row
 * kernel and a whole-picture reference. The gradient entry adapts DemosaicStreamed and
 * DemosaicCFAReference, both clamped, while the other entries point at their own files' functions.
 * FindMethod and DefaultMethod select an entry. ReconstructImage wraps an in-memory mosaic as row
 * callbacks for the streamed kernel. StreamedByReference gives a reference-only method a streamed
 * form by buffering every row.
 */
#include "cfa/method.h"

#include <cctype>
#include <vector>

#include "cfa/bilinear.h"
#include "cfa/demosaic.h"
#include "cfa/malvar.h"
#include "cfa/menon.h"

namespace {

// gradient: the window's Demosaic on the stripe mosaic, clamped.
bool StripeOnly(const TCfaPattern& pattern) {
  return pattern.IsStripe();
}
bool SingleSample(const TCfaPattern& pattern) {
  // Accepts any pattern that is not the stripe one.
  return !pattern.IsStripe();
}

// Gradient reports no picture size as too small.
std::string AnySize(const TCfaPattern&, std::int32_t, std::int32_t) {
  return "";
}

std::uint64_t GradientBytes(const TCfaPattern&, std::int32_t, std::int32_t width) {
  // The cast comes before the addition, so a large width cannot overflow 32 bits; width 1000 gives
  // 256 * 1064 = 272384 bytes.
  return 256 * (static_cast<std::uint64_t>(width) + 64);  // the ring of split rows
}

void GradientStreamed(const TCfaPattern&, std::int32_t height, std::int32_t width,
                      const TMethodRows& rows) {
  TDemosaicRows demosaic;
  // Only the pair pointer is forwarded, since gradient takes the stripe mosaic alone; the lambda
  // holds `rows` by reference, so it is valid only during this call.
  demosaic.input = [&](std::int32_t row) { return rows.input(row).pairs; };
  demosaic.output = rows.output;
  demosaic.done = rows.done;
  DemosaicStreamed(height, width, 0, height, /*clamp=*/true, demosaic);
}

void GradientReference(const TCfaPattern&, const TMosaicImage& mosaic, TRGBPixel** out,
                       std::int32_t height, std::int32_t width) {
  DemosaicCFAReference(mosaic.pairs, out, height, width);
  // Clamping after the reference makes it match the streamed kernel, which clamps as it writes.
  ClampRecovered(out, height, width);
}

void BilinearTable(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                   std::int32_t height, std::int32_t width) {
  BilinearReference(pattern, mosaic, out, height, width);
}

bool BayerOnly(const TCfaPattern& pattern) {
  return pattern.IsBayer();
}

void MalvarTable(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                 std::int32_t height, std::int32_t width) {
  MalvarReference(pattern, mosaic, out, height, width);
}

void MenonTable(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                std::int32_t height, std::int32_t width) {
  MenonReference(pattern, mosaic, out, height, width);
}

}  // namespace

// Built once on first call; the entries live for the whole program, so pointers from FindMethod
// stay valid.
const std::vector<TMethod>& Methods() {
  static const std::vector<TMethod> methods = {
      {"gradient", "gradient-weighted colour-difference interpolation (the window's Demosaic)",
       "stripe only", StripeOnly, AnySize, GradientBytes, GradientStreamed, GradientReference},
      {"bilinear", "weighted mean of the nearest known samples of each channel", "every pattern",
       SingleSample, BilinearTooSmall, BilinearStreamedBytes, BilinearStreamed, BilinearTable},
      {"malvar", "Malvar-He-Cutler: the gradient-corrected linear 5 x 5 filters",
       "rggb, bggr, grbg, gbrg", BayerOnly, MalvarTooSmall, MalvarStreamedBytes, MalvarStreamed,
       MalvarTable},
      {"menon", "Menon-Andriani-Calvagno: directional green, a posteriori decision, refinement",
       "rggb, bggr, grbg, gbrg", BayerOnly, MenonTooSmall, MenonStreamedBytes, MenonStreamed,
       MenonTable},
  };
  return methods;
}

const TMethod* FindMethod(const std::string& name) {
  std::string lower = name;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const TMethod& method : Methods())
    if (lower == method.name) return &method;
  return nullptr;
}

const TMethod& DefaultMethod(const TCfaPattern& pattern) {
  // Both names are table entries, so the dereference never meets FindMethod's null.
  return *FindMethod(pattern.IsStripe() ? "gradient" : "bilinear");
}

void ReconstructImage(const TMethod& method, const TCfaPattern& pattern, const TMosaicImage& mosaic,
                      TRGBPixel** out, std::int32_t height, std::int32_t width) {
  // The null `done` becomes an empty std::function, which the kernels test before calling.
  ReconstructImage(
      method, pattern, mosaic, height, width, [&](std::int32_t row) { return out[row]; }, nullptr);
}

void ReconstructImage(const TMethod& method, const TCfaPattern& pattern, const TMosaicImage& mosaic,
                      std::int32_t height, std::int32_t width,
                      const std::function<TRGBPixel*(std::int32_t row)>& output,
                      const std::function<void(std::int32_t row)>& done) {
  TMethodRows rows;
  // Fills the pointer of whichever table the mosaic holds, leaving the other null; `mosaic` is
  // captured by reference, which holds because the kernel runs before this function returns.
  rows.input = [&](std::int32_t row) {
    TMosaicRow line;
    if (mosaic.pairs != nullptr) line.pairs = mosaic.pairs[row];
    if (mosaic.samples != nullptr) line.samples = mosaic.samples[row];
    return line;
  };
  rows.output = output;
  rows.done = done;
  method.streamed(pattern, height, width, rows);
}

void StreamedByReference(void (*reference)(const TCfaPattern&, const TMosaicImage&, TRGBPixel**,
                                           std::int32_t, std::int32_t),
                         const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                         const TMethodRows& rows) {
  // The stripe pattern's mosaic is pairs; any other is single samples.
  const bool pairs = pattern.IsStripe();
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::vector<TCFASample>> pair_rows;
  std::vector<std::vector<std::uint8_t>> sample_rows;
  std::vector<TCFASample*> pair_table;
  std::vector<std::uint8_t*> sample_table;
  for (std::int32_t r = 0; r < height; ++r) {
    // Each row is copied at once, because an input row need stay valid only until the next call of
    // `input`.
    const TMosaicRow line = rows.input(r);
    if (pairs) {
      pair_rows.emplace_back(line.pairs, line.pairs + w);
    } else {
      sample_rows.emplace_back(line.samples, line.samples + w);
    }
  }
  // The pointer tables are built only after all `height` rows are stored, each entry pointing into
  // its copied row.
  for (auto& row : pair_rows)
    pair_table.push_back(row.data());
  for (auto& row : sample_rows)
    sample_table.push_back(row.data());
  // The whole output picture is allocated, height x width pixels.
  std::vector<std::vector<TRGBPixel>> out_rows(static_cast<std::size_t>(height),
                                               std::vector<TRGBPixel>(w));
  std::vector<TRGBPixel*> out_table;
  for (auto& row : out_rows)
    out_table.push_back(row.data());
  const TMosaicImage mosaic{pairs ? pair_table.data() : nullptr,
                            pairs ? nullptr : sample_table.data()};
  // No output row exists until the last input row has been read, so the first `output` call
  // follows every `input` call.
  reference(pattern, mosaic, out_table.data(), height, width);
  for (std::int32_t r = 0; r < height; ++r) {
    // Rows are copied out in order 0 .. height - 1, with `done` after each.
    TRGBPixel* target = rows.output(r);
    std::copy(out_rows[static_cast<std::size_t>(r)].begin(),
              out_rows[static_cast<std::size_t>(r)].end(), target);
    if (rows.done) rows.done(r);
  }
}
