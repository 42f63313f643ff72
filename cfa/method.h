// The reconstruction methods as one table. A method is a streamed row kernel (the mosaic rows
// in order, the reconstructed rows in order a few rows later, so a picture is never whole in
// memory) and a plain reference over whole pictures, which the kernel equals bit for bit. Every
// method rounds as it states and clamps to 0..255, so its results are bytes (held in TRGBPixel,
// the rows the measures read), reproducible to the bit. Adding a method is a file pair (its
// reference and its kernel) and a row of kMethods.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cfa/pattern.h"
#include "imaging/working_images.h"

// One row of a mosaic: a stripe mosaic's (G, C) pairs, or a single-sample pattern's 8-bit
// samples; the other pointer is null.
struct TMosaicRow {
  const TCFASample* pairs = nullptr;
  const std::uint8_t* samples = nullptr;
};

// A whole mosaic as a row table of one of the two kinds.
struct TMosaicImage {
  TCFASample** pairs = nullptr;
  std::uint8_t** samples = nullptr;
};

// The rows of a streamed reconstruction of a height x width picture, as for DemosaicStreamed:
// mosaic rows are asked for with `input(row)` in increasing order, each once (the row need stay
// valid only until the next call of `input`); output rows 0 .. height - 1 are produced in order,
// `output(row)` saying where the row goes and `done(row)` (when set) called once it is written,
// clamped.
struct TMethodRows {
  std::function<TMosaicRow(std::int32_t row)> input;
  std::function<TRGBPixel*(std::int32_t row)> output;
  std::function<void(std::int32_t row)> done;
};

struct TMethod {
  const char* name;     // "bilinear", as the command line and Python name it
  const char* summary;  // one line for --help and methods()
  const char* takes;    // the patterns it takes, as --help says it ("every pattern")
  bool (*accepts)(const TCfaPattern& pattern);
  // The picture's error when a height x width picture is too small for the method on the pattern
  // ("bilinear: a 1 × 1 picture is too small for pattern rggb"); empty when it can be
  // reconstructed. Checked before the streamed kernel or the reference is run.
  std::string (*too_small)(const TCfaPattern& pattern, std::int32_t height, std::int32_t width);
  // A bound on what the streamed kernel allocates for a height x width picture, for the budget.
  std::uint64_t (*streamed_bytes)(const TCfaPattern& pattern, std::int32_t height,
                                  std::int32_t width);
  void (*streamed)(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                   const TMethodRows& rows);
  // Every pixel of `out`, clamped: the plain definition, for the tests and --verify.
  void (*reference)(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                    std::int32_t height, std::int32_t width);
};

// gradient, bilinear, malvar, menon.
const std::vector<TMethod>& Methods();

// The method of that name, in any letter case; null when there is none.
const TMethod* FindMethod(const std::string& name);

// What a pattern gets when no method is named: gradient on stripe, bilinear on the others.
const TMethod& DefaultMethod(const TCfaPattern& pattern);

// The streamed kernel over a whole mosaic held in memory, rows into `out` (clamped).
void ReconstructImage(const TMethod& method, const TCfaPattern& pattern,
                      const TMosaicImage& mosaic, TRGBPixel** out, std::int32_t height,
                      std::int32_t width);
// The same, each row written where `output` says and handed to `done` once complete.
void ReconstructImage(const TMethod& method, const TCfaPattern& pattern,
                      const TMosaicImage& mosaic, std::int32_t height, std::int32_t width,
                      const std::function<TRGBPixel*(std::int32_t row)>& output,
                      const std::function<void(std::int32_t row)>& done);

// The streamed form of a method that has only its reference so far: the mosaic rows are
// gathered, the reference run once the last has come, the rows handed out. Holds the picture.
void StreamedByReference(void (*reference)(const TCfaPattern&, const TMosaicImage&, TRGBPixel**,
                                           std::int32_t, std::int32_t),
                         const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                         const TMethodRows& rows);
