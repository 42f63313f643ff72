// The TIFF reader over libtiff, the first page a row at a time. This is the one file that knows
// libtiff's error handling: every file is opened with error and warning handlers of its own
// (TIFFClientOpenExt), which keep the library's first error and its warnings for this reader
// alone, so that readers on several threads never mix their messages; the library itself returns
// a failure, and the C++ code around it throws. The data comes through client functions of our
// own over the byte source (no mapping).
//
// Contiguous strips are read a row at a time (libtiff holds one stored strip); planar strips
// and tiles a band at a time: the rows of one strip or one row of tiles, of every plane used.
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/picture_reader.h"

namespace {

class TTiffReader;

constexpr std::uint32_t kMaxSide = 0x7FFFFFFF;  // the largest side, as for a BMP

// The name libtiff is given for the file; some of its messages begin with it, and lose it here.
constexpr char kFileName[] = "TIFF";

// The libtiff handle over its source, with what its handlers were told.
struct TTiffFile {
  TIFF* tif = nullptr;
  std::unique_ptr<TByteSource> bytes;
  std::uint64_t offset = 0;  // where libtiff reads next
  bool read_failed = false;  // reading itself failed (not the data)
  char error_text[512] = {};
  TTiffReader* reader = nullptr;  // keeps the library's warnings

  explicit TTiffFile(std::unique_ptr<TByteSource> source) : bytes(std::move(source)) {}
  ~TTiffFile() {
    if (tif != nullptr) TIFFClose(tif);
  }
  TTiffFile(const TTiffFile&) = delete;
  TTiffFile& operator=(const TTiffFile&) = delete;
};

TTiffFile& FileOf(thandle_t handle) {
  return *static_cast<TTiffFile*>(handle);
}

tmsize_t ReadProc(thandle_t handle, void* dst, tmsize_t count) {
  TTiffFile& f = FileOf(handle);
  if (count < 0) return -1;
  try {
    const std::size_t got =
        f.bytes->ReadAt(f.offset, static_cast<std::uint8_t*>(dst), static_cast<std::size_t>(count));
    f.offset += got;
    return static_cast<tmsize_t>(got);
  } catch (...) {  // no exception may pass through libtiff's frames
    f.read_failed = true;
    return -1;
  }
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  TTiffFile& f = FileOf(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = f.offset;
  if (whence == SEEK_END) base = f.bytes->Size();
  if (__builtin_add_overflow(base, offset, &f.offset)) return static_cast<toff_t>(-1);
  return f.offset;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t handle) {
  return FileOf(handle).bytes->Size();
}

int MapProc(thandle_t, void**, toff_t*) {
  return 0;  // never mapped: every byte comes through ReadProc
}

void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's message alone, without the module (a function's or the file's name) or the file's
// name at its start.
void Format(char* text, std::size_t size, const char* format, va_list arguments) {
  std::vsnprintf(text, size, format != nullptr ? format : "", arguments);
  constexpr std::size_t kPrefix = sizeof kFileName + 1;  // "TIFF: "
  if (std::strncmp(text, kFileName, sizeof kFileName - 1) == 0 &&
      std::strncmp(text + sizeof kFileName - 1, ": ", 2) == 0)
    std::memmove(text, text + kPrefix, std::strlen(text + kPrefix) + 1);
}

int ErrorHandler(TIFF*, void* user_data, const char*, const char* format, va_list arguments) {
  TTiffFile& f = *static_cast<TTiffFile*>(user_data);
  if (f.error_text[0] == '\0') Format(f.error_text, sizeof f.error_text, format, arguments);
  return 1;  // handled: nothing reaches the process-wide handlers
}

void KeepWarning(TTiffFile& f, const char* text) noexcept;

int WarningHandler(TIFF*, void* user_data, const char*, const char* format, va_list arguments) {
  char text[512];
  Format(text, sizeof text, format, arguments);
  KeepWarning(*static_cast<TTiffFile*>(user_data), text);
  return 1;
}

// A few codecs still report through the process-wide handlers: those messages are dropped
// rather than printed (the failure itself still comes back as a return value).
void SilenceProcessWideHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
  });
}

struct TOpenOptions {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  ~TOpenOptions() { TIFFOpenOptionsFree(options); }
  TOpenOptions(const TOpenOptions&) = delete;
  TOpenOptions& operator=(const TOpenOptions&) = delete;
  TOpenOptions() = default;
};

std::string PhotometricName(std::uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
      return "MinIsWhite";
    case PHOTOMETRIC_MINISBLACK:
      return "MinIsBlack";
    case PHOTOMETRIC_RGB:
      return "RGB";
    case PHOTOMETRIC_PALETTE:
      return "palette";
    case PHOTOMETRIC_MASK:
      return "transparency mask";
    case PHOTOMETRIC_SEPARATED:
      return "separated, CMYK";
    case PHOTOMETRIC_YCBCR:
      return "YCbCr";
    case PHOTOMETRIC_CIELAB:
      return "CIE L*a*b*";
    case PHOTOMETRIC_ICCLAB:
      return "ICC L*a*b*";
    case PHOTOMETRIC_ITULAB:
      return "ITU L*a*b*";
    case PHOTOMETRIC_CFA:
      return "colour filter array";
    case PHOTOMETRIC_LOGL:
      return "LogL";
    case PHOTOMETRIC_LOGLUV:
      return "LogLuv";
    default:
      return "unknown";
  }
}

[[noreturn]] void Refuse(const char* tag, std::uint32_t value, const std::string& name) {
  throw EUnsupportedPicture("TIFF " + std::string(tag) + " " + std::to_string(value) +
                            (name.empty() ? "" : " (" + name + ")") + " is not supported");
}

// How the stored samples become a pixel.
enum class TColour { kGrey, kInvertedGrey, kPalette, kRgb };

std::vector<std::uint8_t> Allocate(std::uint64_t bytes) {
  EnsureFitsInMemory(bytes);
  try {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

class TTiffReader : public TPictureReader {
 public:
  explicit TTiffReader(std::unique_ptr<TByteSource> source)
      : f_(std::make_unique<TTiffFile>(std::move(source))) {
    SilenceProcessWideHandlers();
    f_->reader = this;
    TOpenOptions options;
    if (options.options == nullptr) throw EOutOfMemory();
    TIFFOpenOptionsSetErrorHandlerExtR(options.options, ErrorHandler, f_.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options.options, WarningHandler, f_.get());
    // 'm': no mapping; the first directory only is read.
    f_->tif = TIFFClientOpenExt(kFileName, "rm", f_.get(), ReadProc, WriteProc, SeekProc, CloseProc,
                                SizeProc, MapProc, UnmapProc, options.options);
    if (f_->tif == nullptr) Fail("not a TIFF file");
    ReadLayout();
  }

  std::uint64_t DecoderBytes() const override { return decoder_bytes_; }

  void ReadRows(std::uint8_t* const* rows, std::int32_t count) override {
    assert(count <= RowsLeft());
    if (failure_) std::rethrow_exception(failure_);
    try {
      if (!started_) {
        EnsureFitsInMemory(decoder_bytes_);
        buffer_ = Allocate(BufferBytes());
        started_ = true;
      }
      for (std::int32_t i = 0; i < count; ++i)
        ReadRow(next_row_ + i, rows[i]);
    } catch (...) {
      failure_ = std::current_exception();  // of no further use: every later call fails the same
      throw;
    }
    next_row_ += count;
  }

  void Warn(const char* text) noexcept { AddWarning(text); }

 private:
  TIFF* Tif() const { return f_->tif; }

  // libtiff's first error, or `fallback` when it said nothing; EReadError when reading failed.
  [[noreturn]] void Fail(const char* fallback) const {
    if (f_->read_failed) throw EReadError();
    throw ETiffError(f_->error_text[0] != '\0' ? f_->error_text : fallback);
  }

  void ReadLayout() {
    TIFF* tif = Tif();
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
      throw ETiffError("the file has no PhotometricInterpretation tag");

    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) {
      const char* const names[] = {"",
                                   "",
                                   "signed integer",
                                   "IEEE floating point",
                                   "",
                                   "complex signed integer",
                                   "complex IEEE floating point"};
      Refuse("SampleFormat", format, format < 7 ? names[format] : "");
    }
    if (bits == 16) throw EUnsupportedPicture("16-bit samples are not supported");
    if (bits != 8) Refuse("BitsPerSample", bits, "");
    if (!TIFFIsCODECConfigured(compression)) Refuse("Compression", compression, "");
    switch (photometric) {
      case PHOTOMETRIC_MINISBLACK:
        colour_ = TColour::kGrey;
        break;
      case PHOTOMETRIC_MINISWHITE:
        colour_ = TColour::kInvertedGrey;
        break;
      case PHOTOMETRIC_PALETTE:
        colour_ = TColour::kPalette;
        ReadPalette();
        break;
      case PHOTOMETRIC_RGB:
        colour_ = TColour::kRgb;
        break;
      case PHOTOMETRIC_YCBCR:
        // JPEG-compressed YCbCr is read as libjpeg converts it to RGB; other YCbCr is not read.
        if (compression != COMPRESSION_JPEG) Refuse("Photometric", photometric, "YCbCr, not JPEG");
        if (planar == PLANARCONFIG_SEPARATE && samples > 1)
          Refuse("Photometric", photometric, "YCbCr in separate planes");
        if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
          Fail("no JPEG colour mode");
        colour_ = TColour::kRgb;
        break;
      default:
        Refuse("Photometric", photometric, PhotometricName(photometric));
    }
    const std::uint16_t needed = colour_ == TColour::kRgb ? 3 : 1;
    if (samples < needed)
      throw ETiffError(PhotometricName(photometric) + " with " + std::to_string(samples) +
                       " samples a pixel");
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
      throw ETiffError("the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                       ", not 1 to " + std::to_string(kMaxSide) + " pixels a side");
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    samples_ = samples;
    planes_ = planar == PLANARCONFIG_SEPARATE && samples > 1 ? needed : 0;  // 0: contiguous
    tiled_ = TIFFIsTiled(tif) != 0;

    if (tiled_) {
      std::uint32_t tile_width = 0, tile_height = 0;
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height);
      if (tile_width == 0 || tile_height == 0) throw ETiffError("a tile of no pixels");
      block_width_ = tile_width;
      block_height_ = tile_height;
      blocks_ = TIFFNumberOfTiles(tif);
    } else {
      std::uint32_t rows_per_strip = height;
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
      block_width_ = width;
      block_height_ = std::clamp<std::uint32_t>(rows_per_strip, 1, height);
      blocks_ = TIFFNumberOfStrips(tif);
    }
    const std::uint64_t block_bytes = CheckedBytes(BlockRowBytes(), block_height_);  // a plane
    // The largest stored strip or tile libtiff reads whole; it reads no further than the data
    // goes, in steps of at most what it has read so far.
    std::uint64_t stored = 0;
    for (std::uint32_t i = 0; i < blocks_; ++i)
      stored = std::max(stored, TIFFGetStrileByteCount(tif, i));
    stored = std::min(stored, 2 * f_->bytes->Size() + (std::uint64_t{1} << 20));
    // libtiff's structures, codecs and tables (16 MiB of slack), the directory's offsets and
    // counts, the stored strip or tile, a JPEG codec's coefficients of one strip or tile, and
    // our rows.
    std::uint64_t bytes = CheckedSum((std::uint64_t{16} << 20) + stored, CheckedBytes(blocks_, 16));
    if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG)
      bytes = CheckedSum(
          bytes, CheckedBytes(block_bytes / samples_, 8, std::max<std::uint16_t>(planes_, 1)));
    decoder_bytes_ = CheckedSum(bytes, BufferBytes());
  }

  // The colour map, 16 bits an entry, scaled to 8 the way libtiff's own tools do: the high
  // byte, unless no entry is above 255 (a map written with 8-bit entries).
  void ReadPalette() {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(Tif(), TIFFTAG_COLORMAP, &red, &green, &blue))
      throw ETiffError("a palette picture without a colour map");
    bool sixteen_bits = false;
    for (int i = 0; i < 256; ++i)
      sixteen_bits = sixteen_bits || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    const int shift = sixteen_bits ? 8 : 0;
    for (int i = 0; i < 256; ++i)
      palette_[i] = {static_cast<std::uint8_t>(blue[i] >> shift),
                     static_cast<std::uint8_t>(green[i] >> shift),
                     static_cast<std::uint8_t>(red[i] >> shift)};
  }

  // Bytes of one row of a strip or tile of one plane (all samples when contiguous).
  std::uint64_t BlockRowBytes() const {
    return CheckedBytes(block_width_, planes_ > 0 ? 1 : samples_);
  }
  std::uint64_t BlocksAcross() const {
    return (static_cast<std::uint64_t>(width_) + block_width_ - 1) / block_width_;
  }
  bool ByScanline() const { return !tiled_ && planes_ == 0; }

  // Our buffer: one stored row (contiguous strips); else a band of every plane used, and for
  // tiles one tile besides.
  std::uint64_t BufferBytes() const {
    if (ByScanline()) return std::max<std::uint64_t>(TIFFScanlineSize64(Tif()), BlockRowBytes());
    const std::uint64_t band_row = CheckedBytes(BlocksAcross(), BlockRowBytes());
    const std::uint64_t planes = std::max<std::uint16_t>(planes_, 1);
    const std::uint64_t band = CheckedBytes(band_row, block_height_, planes);
    return tiled_ ? CheckedSum(band, CheckedBytes(BlockRowBytes(), block_height_)) : band;
  }

  void ReadRow(std::int32_t y, std::uint8_t* bgr) {
    if (ByScanline()) {
      if (TIFFReadScanline(Tif(), buffer_.data(), static_cast<std::uint32_t>(y), 0) < 0)
        Fail(("cannot read row " + std::to_string(y)).c_str());
      ToBgr(buffer_.data(), 1, samples_, bgr);
      return;
    }
    const std::uint32_t band = static_cast<std::uint32_t>(y) / block_height_;
    if (!band_loaded_ || band != band_) LoadBand(band);
    const std::uint64_t band_row = BlocksAcross() * BlockRowBytes();
    const std::uint64_t at = band_row * (static_cast<std::uint32_t>(y) - band * block_height_);
    if (planes_ == 0)
      ToBgr(buffer_.data() + at, 1, samples_, bgr);
    else
      ToBgr(buffer_.data() + at, static_cast<std::size_t>(band_row * block_height_), 1, bgr);
  }

  // The strip or row of tiles `band` of every plane used into the buffer, plane after plane:
  // each a block_height_ x (BlocksAcross() * BlockRowBytes()) array of bytes.
  void LoadBand(std::uint32_t band) {
    band_loaded_ = false;
    const std::uint64_t band_row = BlocksAcross() * BlockRowBytes();
    const std::uint64_t plane_bytes = band_row * block_height_;
    const std::uint16_t planes = std::max<std::uint16_t>(planes_, 1);
    for (std::uint16_t p = 0; p < planes; ++p) {
      std::uint8_t* plane = buffer_.data() + plane_bytes * p;
      if (!tiled_) {
        const std::uint32_t strip = TIFFComputeStrip(Tif(), band * block_height_, p);
        if (TIFFReadEncodedStrip(Tif(), strip, plane, static_cast<tmsize_t>(plane_bytes)) < 0)
          Fail(("cannot read strip " + std::to_string(strip)).c_str());
        continue;
      }
      std::uint8_t* tile = buffer_.data() + plane_bytes * planes;
      const std::uint64_t tile_bytes = BlockRowBytes() * block_height_;
      for (std::uint64_t across = 0; across < BlocksAcross(); ++across) {
        const std::uint32_t number = TIFFComputeTile(
            Tif(), static_cast<std::uint32_t>(across * block_width_), band * block_height_, 0, p);
        if (TIFFReadEncodedTile(Tif(), number, tile, static_cast<tmsize_t>(tile_bytes)) < 0)
          Fail(("cannot read tile " + std::to_string(number)).c_str());
        for (std::uint32_t r = 0; r < block_height_; ++r)
          std::memcpy(plane + band_row * r + BlockRowBytes() * across, tile + BlockRowBytes() * r,
                      static_cast<std::size_t>(BlockRowBytes()));
      }
    }
    band_ = band;
    band_loaded_ = true;
  }

  // One row of Width() pixels to blue, green, red: the first sample (grey, palette) or the first
  // three (RGB) of each pixel, pixels `step` bytes apart and a pixel's samples `next` bytes
  // apart; the samples after them (alpha and other extras) dropped.
  void ToBgr(const std::uint8_t* first, std::size_t next, std::size_t step,
             std::uint8_t* bgr) const {
    const std::size_t width = static_cast<std::size_t>(width_);
    switch (colour_) {
      case TColour::kGrey:
      case TColour::kInvertedGrey: {
        const std::uint8_t flip = colour_ == TColour::kInvertedGrey ? 0xFF : 0;
        for (std::size_t x = 0; x < width; ++x, bgr += 3)
          bgr[0] = bgr[1] = bgr[2] = static_cast<std::uint8_t>(first[x * step] ^ flip);
        break;
      }
      case TColour::kPalette:
        for (std::size_t x = 0; x < width; ++x, bgr += 3)
          std::memcpy(bgr, palette_[first[x * step]].data(), 3);
        break;
      case TColour::kRgb:
        for (std::size_t x = 0; x < width; ++x, bgr += 3) {
          bgr[0] = first[x * step + 2 * next];
          bgr[1] = first[x * step + next];
          bgr[2] = first[x * step];
        }
        break;
    }
  }

  std::unique_ptr<TTiffFile> f_;
  TColour colour_ = TColour::kGrey;
  std::array<std::array<std::uint8_t, 3>, 256> palette_{};  // blue, green, red
  std::uint16_t samples_ = 1;
  std::uint16_t planes_ = 0;  // planes read when the samples are stored in planes, else 0
  bool tiled_ = false;
  std::uint32_t block_width_ = 0, block_height_ = 0;  // of a strip or tile
  std::uint32_t blocks_ = 0;                          // strips or tiles in the file
  std::uint64_t decoder_bytes_ = 0;
  bool started_ = false;
  std::vector<std::uint8_t> buffer_;
  std::uint32_t band_ = 0;
  bool band_loaded_ = false;
  std::exception_ptr failure_;
};

void KeepWarning(TTiffFile& f, const char* text) noexcept {
  if (f.reader != nullptr) f.reader->Warn(text);
}

}  // namespace

std::unique_ptr<TPictureReader> OpenTiffReader(const std::string& path) {
  return std::make_unique<TTiffReader>(OpenFileSource(path));
}

std::unique_ptr<TPictureReader> OpenTiffReader(const std::uint8_t* data, std::size_t size) {
  return std::make_unique<TTiffReader>(MemorySource(data, size));
}
