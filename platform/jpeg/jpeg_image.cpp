// The JPEG decoder over libjpeg's decompression API. This is the one file that knows libjpeg's
// error handling: the library reports a fatal error by calling error_exit, which must not
// return, so error_exit longjmps back into the small phase function that called the library.
// Those phase functions hold nothing with a destructor across their setjmp, return the
// library's message code, and the C++ caller around them throws; the decompression object is
// destroyed by its owner on every way out.
#include "platform/jpeg/jpeg_image.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cassert>
#include <utility>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/memory.h"

namespace {

// The numbers the user sees for the two errors everybody meets, whatever this libjpeg calls them.
constexpr int kNoStartOfImage = 52;
constexpr int kEmptyInput = 41;
// What a phase function returns when the scan limit stopped it (libjpeg's codes are >= 0).
constexpr int kTooManyScans = -1;

// The decompression object with its error manager and progress monitor. Owns the libjpeg
// object: destroying an object that was never created, or half created, is harmless (its
// memory manager pointer is then null).
struct TDecompressor {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  bool too_many_scans = false;
  bool multiple_scans = false;  // the whole picture's coefficients are held between scans

  TDecompressor();
  ~TDecompressor() { jpeg_destroy_decompress(&cinfo); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;
};

TDecompressor* Owner(j_common_ptr cinfo) {
  return static_cast<TDecompressor*>(cinfo->client_data);
}

// Fatal error: back to the setjmp of the running phase function; msg_code tells which error.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(Owner(cinfo)->jump, 1);
}

// Warnings and trace messages are dropped: the picture is whatever libjpeg makes of the data.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

// Called by libjpeg while it absorbs the scans of a multi-scan file.
void CheckScanCount(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
    Owner(cinfo)->too_many_scans = true;
    ErrorExit(cinfo);
  }
}

TDecompressor::TDecompressor() {
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = ErrorExit;
  errors.emit_message = EmitMessage;
  errors.output_message = OutputMessage;
  progress.progress_monitor = CheckScanCount;
  cinfo.client_data = this;
}

// The code a phase function returns after the longjmp.
int StoppedCode(const TDecompressor& d) {
  return d.too_many_scans ? kTooManyScans : d.errors.msg_code;
}

[[noreturn]] void ThrowFor(int code) {
  if (code == kTooManyScans)
    throw Exception("JPEG file has more than " + std::to_string(kMaxJpegScans) + " scans");
  if (code == JERR_NO_SOI) code = kNoStartOfImage;
  if (code == JERR_INPUT_EMPTY) code = kEmptyInput;
  throw EJPEG(code);
}

// Phase functions: the only frames with a setjmp. Each returns 0 or the stopping code.
// (jpeg_create_decompress keeps err and client_data, clearing everything else.)

int ReadHeader(TDecompressor& d, const std::uint8_t* data, std::size_t size) {
  if (setjmp(d.jump) != 0) return StoppedCode(d);
  jpeg_create_decompress(&d.cinfo);
  jpeg_mem_src(&d.cinfo, data, size);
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

// Decodes every row into `out` (already of the output size). RGB rows are decoded in place;
// CMYK rows go through a row of the library's own pool, freed with the object.
int DecodeRows(TDecompressor& d, TBitmap& out) {
  if (setjmp(d.jump) != 0) return StoppedCode(d);
  jpeg_decompress_struct& c = d.cinfo;
  jpeg_start_decompress(&c);
  const bool cmyk = c.out_color_space == JCS_CMYK;
  assert(c.output_components == (cmyk ? 4 : 3));
  JSAMPARRAY cmyk_row = cmyk ? (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c),
                                                      JPOOL_IMAGE, c.output_width * 4, 1)
                             : nullptr;
  while (c.output_scanline < c.output_height) {
    std::uint8_t* row = out.ScanLine(static_cast<std::int32_t>(c.output_scanline));
    JSAMPROW target = cmyk ? cmyk_row[0] : row;
    if (jpeg_read_scanlines(&c, &target, 1) != 1) break;  // cannot happen with a memory source
    if (cmyk)
      CmykRowToBgr(cmyk_row[0], row, c.output_width);
    else
      RgbRowToBgr(row, c.output_width);
  }
  jpeg_finish_decompress(&c);
  return 0;
}

std::uint64_t CheckedSum(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw EOutOfMemory();
  return sum;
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

}  // namespace

void TJPEGImage::LoadFromFile(const std::string& path) {
  Parse(ReadWholeFile(path));
}

void TJPEGImage::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  Parse(std::vector<std::uint8_t>(data, data + size));
}

void TJPEGImage::Parse(std::vector<std::uint8_t> bytes) {
  std::int32_t width = 0, height = 0;
  if (!bytes.empty()) {  // empty data is refused when decoded
    TDecompressor d;
    if (const int code = ReadHeader(d, bytes.data(), bytes.size())) ThrowFor(code);
    width = static_cast<std::int32_t>(d.cinfo.image_width);
    height = static_cast<std::int32_t>(d.cinfo.image_height);
  }
  data_ = std::move(bytes);
  width_ = width;
  height_ = height;
}

void TJPEGImage::DecodeTo(TBitmap& out) const {
  TDecompressor d;
  if (const int code = ReadHeader(d, data_.data(), data_.size())) ThrowFor(code);
  if (const int code = SetUpDecode(d)) ThrowFor(code);

  // Everything the decode holds at once, and the loaded picture's working set after it, must fit
  // before anything large is allocated.
  const std::uint64_t picture_bytes =
      LoadedPictureBytes(d.cinfo.output_width, d.cinfo.output_height);
  const std::uint64_t library_bytes = LibraryMemoryBound(d);
  EnsureFitsInMemory(CheckedSum(picture_bytes, library_bytes));
  d.cinfo.mem->max_memory_to_use =
      static_cast<long>(std::min<std::uint64_t>(library_bytes, PhysicalMemoryBytes()));

  TBitmap decoded;
  decoded.SetPixelFormat(TPixelFormat::pf24bit);
  decoded.SetSize(static_cast<std::int32_t>(d.cinfo.output_width),
                  static_cast<std::int32_t>(d.cinfo.output_height));
  if (const int code = DecodeRows(d, decoded)) ThrowFor(code);
  out.Swap(decoded);
}

void TBitmap::Assign(const TJPEGImage& source) {
  source.DecodeTo(*this);
}
