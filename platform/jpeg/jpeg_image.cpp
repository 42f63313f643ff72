// The JPEG decoder over libjpeg's decompression API, a row at a time. This is the one file that
// knows libjpeg's error handling: the library reports a fatal error by calling error_exit, which
// must not return, so error_exit longjmps back into the small phase function that called the
// library. Those phase functions hold nothing with a destructor across their setjmp, return the
// library's message code, and the C++ caller around them throws; the decompression object is
// destroyed by its owner on every way out. The data comes from a source manager of our own that
// reads the file (or memory) a chunk at a time.
#include "platform/jpeg/jpeg_image.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cassert>
#include <functional>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/picture_reader.h"

namespace {

// The numbers the user sees for the two errors everybody meets, whatever this libjpeg calls them.
constexpr int kNoStartOfImage = 52;
constexpr int kEmptyInput = 41;
// What a phase function returns when it was stopped by us (libjpeg's codes are >= 0).
constexpr int kTooManyScans = -1;
constexpr int kReadFailed = -2;

// Bytes handed to libjpeg at once.
constexpr std::size_t kChunkBytes = std::size_t{1} << 16;

class TJpegReader;

// The decompression object with its error manager, progress monitor and source manager. Owns
// the libjpeg object: destroying an object that was never created, or half created, is
// harmless (its memory manager pointer is then null).
struct TDecompressor {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  jpeg_source_mgr source{};
  std::jmp_buf jump{};
  bool too_many_scans = false;
  bool read_failed = false;
  bool multiple_scans = false;            // the whole picture's coefficients are held between scans
  char error_text[JMSG_LENGTH_MAX] = {};  // the library's message of its fatal error
  TJpegReader* reader = nullptr;          // keeps the library's warnings

  std::unique_ptr<TByteSource> bytes;
  std::uint64_t offset = 0;  // of the next byte of `bytes` to hand over
  std::vector<JOCTET> chunk;

  explicit TDecompressor(std::unique_ptr<TByteSource> source);
  ~TDecompressor() { jpeg_destroy_decompress(&cinfo); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;
};

TDecompressor* Owner(j_common_ptr cinfo) {
  return static_cast<TDecompressor*>(cinfo->client_data);
}
TDecompressor* Owner(j_decompress_ptr cinfo) {
  return Owner(reinterpret_cast<j_common_ptr>(cinfo));
}

// Fatal error: back to the setjmp of the running phase function; msg_code tells which error,
// error_text says it in the library's words.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  TDecompressor& d = *Owner(cinfo);
  if (!d.too_many_scans && !d.read_failed) (*cinfo->err->format_message)(cinfo, d.error_text);
  std::longjmp(d.jump, 1);
}

void KeepWarning(TDecompressor& d, const char* text) noexcept;

// Warnings (level -1) are kept in the library's words; trace messages are dropped. Either way
// the picture is whatever libjpeg makes of the data.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  KeepWarning(*Owner(cinfo), text);
}
void OutputMessage(j_common_ptr) {}

// Called by libjpeg while it absorbs the scans of a multi-scan file.
void CheckScanCount(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
    Owner(cinfo)->too_many_scans = true;
    ErrorExit(cinfo);
  }
}

// The source manager: the next chunk of the data. An empty input is an error; the end of a
// non-empty one is a warning and a fake end-of-image marker, as with libjpeg's own sources.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  TDecompressor& d = *Owner(cinfo);
  std::size_t got = 0;
  try {
    got = d.bytes->ReadAt(d.offset, d.chunk.data(), d.chunk.size());
  } catch (...) {  // no exception may pass through libjpeg's frames
    d.read_failed = true;
  }
  if (d.read_failed) ErrorExit(reinterpret_cast<j_common_ptr>(cinfo));
  if (got == 0) {
    if (d.offset == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    d.chunk[0] = 0xFF;
    d.chunk[1] = JPEG_EOI;
    got = 2;
  } else {
    d.offset += got;
  }
  d.source.next_input_byte = d.chunk.data();
  d.source.bytes_in_buffer = got;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr& source = Owner(cinfo)->source;
  if (count <= 0) return;
  while (static_cast<unsigned long>(count) > source.bytes_in_buffer) {
    count -= static_cast<long>(source.bytes_in_buffer);
    FillInput(cinfo);
  }
  source.next_input_byte += count;
  source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

TDecompressor::TDecompressor(std::unique_ptr<TByteSource> source)
    : bytes(std::move(source)), chunk(kChunkBytes) {
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = ErrorExit;
  errors.emit_message = EmitMessage;
  errors.output_message = OutputMessage;
  progress.progress_monitor = CheckScanCount;
  this->source.init_source = InitSource;
  this->source.fill_input_buffer = FillInput;
  this->source.skip_input_data = SkipInput;
  this->source.resync_to_restart = jpeg_resync_to_restart;
  this->source.term_source = TermSource;
  cinfo.client_data = this;
}

// The code a phase function returns after the longjmp.
int StoppedCode(const TDecompressor& d) {
  if (d.read_failed) return kReadFailed;
  return d.too_many_scans ? kTooManyScans : d.errors.msg_code;
}

// `reason` is the library's message of its code.
[[noreturn]] void ThrowFor(int code, const std::string& reason) {
  if (code == kReadFailed) throw EReadError();
  if (code == kTooManyScans)
    throw Exception("JPEG file has more than " + std::to_string(kMaxJpegScans) + " scans");
  if (code == JERR_NO_SOI) code = kNoStartOfImage;
  if (code == JERR_INPUT_EMPTY) code = kEmptyInput;
  throw EJPEG(code, reason);
}

// Phase functions: the only frames with a setjmp. Each returns 0 or the stopping code.
// (jpeg_create_decompress keeps err and client_data, clearing everything else.)

int ReadHeader(TDecompressor& d) {
  if (setjmp(d.jump) != 0) return StoppedCode(d);
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.src = &d.source;
  d.source.bytes_in_buffer = 0;
  d.source.next_input_byte = nullptr;
  jpeg_read_header(&d.cinfo, TRUE);
  return 0;
}

// Full size, 8-bit RGB (four-component files as CMYK, converted below), float IDCT, the
// library's defaults otherwise: fancy upsampling, block smoothing, no quantisation.
int SetUpDecode(TDecompressor& d) {
  if (setjmp(d.jump) != 0) return StoppedCode(d);
  jpeg_decompress_struct& c = d.cinfo;
  const bool four_component = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  c.out_color_space = four_component ? JCS_CMYK : JCS_RGB;
  c.scale_num = 1;
  c.scale_denom = 1;
  c.dct_method = JDCT_FLOAT;
  c.quantize_colors = FALSE;
  c.progress = &d.progress;
  jpeg_calc_output_dimensions(&c);
  d.multiple_scans = jpeg_has_multiple_scans(&c);
  return 0;
}

// Four-component samples as libjpeg delivers them (YCCK already turned into CMYK, no inversion
// of its own) to RGB the way djpeg writes them, whatever the Adobe marker says: each of C, M, Y
// scaled by K, rounded half up, in double precision. This reads Adobe's inverted form (255 = no
// ink), the form nearly every four-component JPEG uses, correctly.
void CmykRowToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const double k = cmyk[3];
    bgr[2] = static_cast<std::uint8_t>(static_cast<double>(cmyk[0]) * k / 255.0 + 0.5);
    bgr[1] = static_cast<std::uint8_t>(static_cast<double>(cmyk[1]) * k / 255.0 + 0.5);
    bgr[0] = static_cast<std::uint8_t>(static_cast<double>(cmyk[2]) * k / 255.0 + 0.5);
  }
}

void RgbRowToBgr(std::uint8_t* row, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, row += 3)
    std::swap(row[0], row[2]);
}

// Starts the decode (a multi-scan file is absorbed whole here); a CMYK row of the library's own
// pool, freed with the object, receives each four-component row.
int StartDecode(TDecompressor& d, JSAMPARRAY& cmyk_row) {
  if (setjmp(d.jump) != 0) return StoppedCode(d);
  jpeg_decompress_struct& c = d.cinfo;
  jpeg_start_decompress(&c);
  const bool cmyk = c.out_color_space == JCS_CMYK;
  assert(c.output_components == (cmyk ? 4 : 3));
  cmyk_row = cmyk ? (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                           c.output_width * 4, 1)
                  : nullptr;
  return 0;
}

// The next `count` rows; RGB rows are decoded in place, after the last row the rest of the data
// is read up to its end-of-image marker.
int DecodeRows(TDecompressor& d, JSAMPARRAY cmyk_row, std::uint8_t* const* rows,
               std::int32_t count) {
  if (setjmp(d.jump) != 0) return StoppedCode(d);
  jpeg_decompress_struct& c = d.cinfo;
  for (std::int32_t done = 0; done < count;) {
    std::uint8_t* row = rows[done];
    if (cmyk_row) {
      if (jpeg_read_scanlines(&c, cmyk_row, 1) != 1) return kReadFailed;  // never suspends
      CmykRowToBgr(cmyk_row[0], row, c.output_width);
      ++done;
    } else {
      JSAMPARRAY targets = const_cast<JSAMPARRAY>(rows + done);
      const JDIMENSION got =
          jpeg_read_scanlines(&c, targets, static_cast<JDIMENSION>(count - done));
      if (got == 0) return kReadFailed;
      for (JDIMENSION i = 0; i < got; ++i)
        RgbRowToBgr(rows[done + static_cast<std::int32_t>(i)], c.output_width);
      done += static_cast<std::int32_t>(got);
    }
  }
  if (count > 0 && c.output_scanline == c.output_height) jpeg_finish_decompress(&c);
  return 0;
}

// A generous bound on what libjpeg allocates for this picture: the whole-picture coefficient
// buffer of a multi-scan file (one 128-byte block per 8 x 8 samples of each component, padded
// to whole MCUs), row buffers of at most 1 KiB per column, and 16 MiB of tables and slack.
std::uint64_t LibraryMemoryBound(const TDecompressor& d) {
  const jpeg_decompress_struct& c = d.cinfo;
  std::uint64_t bytes = 16u << 20;
  bytes = CheckedSum(bytes, CheckedBytes(std::uint64_t{c.output_width} + 64, 1024));
  if (d.multiple_scans) {
    for (int i = 0; i < c.num_components; ++i) {
      const jpeg_component_info& comp = c.comp_info[i];
      const auto RoundUp = [](std::uint64_t n, std::uint64_t m) { return (n + m - 1) / m * m; };
      bytes = CheckedSum(
          bytes, CheckedBytes(RoundUp(comp.width_in_blocks, comp.h_samp_factor),
                              RoundUp(comp.height_in_blocks, comp.v_samp_factor), sizeof(JBLOCK)));
    }
  }
  return bytes;
}

class TJpegReader : public TPictureReader {
 public:
  explicit TJpegReader(std::unique_ptr<TByteSource> source)
      : d_(std::make_unique<TDecompressor>(std::move(source))) {
    d_->reader = this;
    if (const int code = ReadHeader(*d_)) ThrowFor(code, d_->error_text);
    if (const int code = SetUpDecode(*d_)) ThrowFor(code, d_->error_text);
    width_ = static_cast<std::int32_t>(d_->cinfo.output_width);
    height_ = static_cast<std::int32_t>(d_->cinfo.output_height);
    decoder_bytes_ = LibraryMemoryBound(*d_);
  }

  std::uint64_t DecoderBytes() const override { return decoder_bytes_; }

  void ReadRows(std::uint8_t* const* rows, std::int32_t count) override {
    assert(count <= RowsLeft());
    if (failed_code_ != 0) ThrowFor(failed_code_, d_->error_text);
    if (!started_) {
      EnsureFitsInMemory(decoder_bytes_);
      d_->cinfo.mem->max_memory_to_use =
          static_cast<long>(std::min<std::uint64_t>(decoder_bytes_, PhysicalMemoryBytes()));
      Check(StartDecode(*d_, cmyk_row_));
      started_ = true;
    }
    Check(DecodeRows(*d_, cmyk_row_, rows, count));
    next_row_ += count;
  }

  void Warn(const char* text) noexcept { AddWarning(text); }

 private:
  void Check(int code) {
    if (code == 0) return;
    failed_code_ = code;  // the object is of no further use: every later call fails the same
    ThrowFor(code, d_->error_text);
  }

  std::unique_ptr<TDecompressor> d_;
  std::uint64_t decoder_bytes_ = 0;
  bool started_ = false;
  int failed_code_ = 0;
  JSAMPARRAY cmyk_row_ = nullptr;
};

void KeepWarning(TDecompressor& d, const char* text) noexcept {
  if (d.reader != nullptr) d.reader->Warn(text);
}

}  // namespace

std::unique_ptr<TPictureReader> OpenJpegReader(const std::string& path) {
  return std::make_unique<TJpegReader>(OpenFileSource(path));
}

std::unique_ptr<TPictureReader> OpenJpegReader(const std::uint8_t* data, std::size_t size) {
  return std::make_unique<TJpegReader>(MemorySource(data, size));
}

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;
TJPEGImage::TJPEGImage(TJPEGImage&&) noexcept = default;
TJPEGImage& TJPEGImage::operator=(TJPEGImage&&) noexcept = default;

namespace {

// The reader of a load, or none for an empty input (refused only when decoded).
std::unique_ptr<TPictureReader> OpenOrEmpty(
    const std::function<std::unique_ptr<TPictureReader>()>& open) {
  try {
    return open();
  } catch (const EJPEG& e) {
    if (e.Code() != kEmptyInput) throw;
    return nullptr;
  }
}

}  // namespace

void TJPEGImage::LoadFromFile(const std::string& path) {
  std::unique_ptr<TPictureReader> reader = OpenOrEmpty([&] { return OpenJpegReader(path); });
  Take(std::move(reader), path, {});
}

void TJPEGImage::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  std::unique_ptr<TPictureReader> reader =
      OpenOrEmpty([&] { return OpenJpegReader(bytes.data(), bytes.size()); });
  Take(std::move(reader), {}, std::move(bytes));  // the reader keeps reading the moved bytes
}

void TJPEGImage::Take(std::unique_ptr<TPictureReader> reader, std::string path,
                      std::vector<std::uint8_t> bytes) {
  path_ = std::move(path);
  data_ = std::move(bytes);
  width_ = reader ? reader->Width() : 0;
  height_ = reader ? reader->Height() : 0;
  fresh_ = std::move(reader);
}

void TJPEGImage::DecodeTo(TBitmap& out) const {
  std::unique_ptr<TPictureReader> reader = std::move(fresh_);
  if (!reader)
    reader = path_.empty() ? OpenJpegReader(data_.data(), data_.size()) : OpenJpegReader(path_);
  ReadPictureInto(*reader, out);
}

void TBitmap::Assign(const TJPEGImage& source) {
  source.DecodeTo(*this);
}
