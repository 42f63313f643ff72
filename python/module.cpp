// mosaiclab._core: the functions of the Python module over numpy arrays. Each checks its
// arguments, makes the arrays it returns, and hands the work to one engine call with the GIL
// released. An array already C-contiguous and aligned is read where it lies; only another layout
// is copied first, and only once the memory budget has allowed the copy.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "python/engine.h"

namespace py = pybind11;
namespace engine = mosaiclab_python;

namespace {

// Created once in the module's init and read by the exception translator to raise mosaiclab.Error.
PyObject* error_type = nullptr;  // mosaiclab.Error

// Text from the program as str; bytes that are not UTF-8 (file names) kept as surrogates, as
// Python keeps them in file names.
py::str Text(const std::string& text) {
  // surrogateescape turns each byte that is not valid UTF-8 into a lone surrogate, byte 0xFF into
  // U+DCFF, so no file name fails to decode; Bytes turns it back.
  PyObject* str =
      PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "surrogateescape");
  if (str == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(str);
}

// A str back into the program's bytes (the inverse of Text).
std::string Bytes(const py::handle& text, const char* name) {
  // Checked first, so a non-str gets a TypeError naming its type rather than a failure from the
  // encoder.
  if (!PyUnicode_Check(text.ptr()))
    throw py::type_error(std::string(name) + " must be a str, not " +
                         std::string(py::str(py::type::handle_of(text).attr("__name__"))));
  // Encoding with the same handler gives back the bytes the text was decoded from. A str holding a
  // lone surrogate outside U+DC80..U+DCFF fails with Python's UnicodeEncodeError.
  PyObject* bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape");
  if (bytes == nullptr) throw py::error_already_set();
  return std::string(py::reinterpret_steal<py::bytes>(bytes));
}

// A PATH as the batch takes it: str, bytes or os.PathLike, as the operating system takes it.
// The operating system's names end at a NUL byte, so one inside would name another file.
std::string BatchPathArgument(const py::handle& path, const char* name) {
  // os.fsencode accepts str, bytes and os.PathLike, and encodes a str as the operating system's
  // file names are encoded; any other type raises its TypeError.
  std::string file(py::module_::import("os").attr("fsencode")(path).cast<py::bytes>());
  if (file.find('\0') != std::string::npos)
    throw py::value_error(std::string(name) + " must not contain a NUL byte");
  return file;
}

// A file to open or create: a PATH that is not empty (no file has the empty name).
std::string PathArgument(const py::handle& path) {
  std::string file = BatchPathArgument(path, "path");
  // Only files to open or create refuse the empty name; the batch's own entry points use
  // BatchPathArgument and let the batch fail such a path in its row.
  if (file.empty()) throw py::value_error("path must not be empty");
  return file;
}

std::string TypeName(const py::handle& value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

std::string ShapeText(const py::array& array) {
  return py::str(array.attr("shape"));
}

// An image argument: a numpy array of T, height x width x channels.
struct TImage {
  // Holding the array keeps its buffer alive while the engine reads it without the GIL.
  py::array array;
  // Both sides fit in int32, as ImageArgument checks.
  std::int32_t height = 0;
  std::int32_t width = 0;
  bool copy_needed = false;  // not C-contiguous and aligned

  // nbytes, the whole array's size, which is also what a contiguous copy of it takes.
  std::uint64_t Bytes() const { return static_cast<std::uint64_t>(array.nbytes()); }
  // The bytes a contiguous copy takes, when one is needed.
  std::uint64_t CopyBytes() const { return copy_needed ? Bytes() : 0; }
  template <class T>
  const T* Data() const {
    // Readable as a packed buffer only once MakeReadable has run, or when copy_needed was false.
    return static_cast<const T*>(array.data());
  }
};

template <class T>
TImage ImageArgument(const py::handle& value, const char* name, py::ssize_t channels,
                     const char* dtype_name) {
  // Checks run from kind to shape. Something that is not an array, or has the wrong dtype, is a
  // TypeError. A wrong number of dimensions or channels, or a side too long, is a ValueError.
  const std::string layout = "H x W x " + std::to_string(channels);
  if (!py::isinstance<py::array>(value))
    throw py::type_error(std::string(name) + " must be a numpy array of " + dtype_name + " (" +
                         layout + "), not " + TypeName(value));
  TImage image;
  image.array = py::reinterpret_borrow<py::array>(value);
  // array_t<T> matches only an array whose dtype is equivalent to T's, so a float64 or int64 image
  // is refused here rather than converted.
  if (!py::isinstance<py::array_t<T>>(value))
    throw py::type_error(std::string(name) + " must be an array of " + dtype_name + ", not " +
                         std::string(py::str(image.array.dtype())));
  if (image.array.ndim() != 3 || image.array.shape(2) != channels)
    throw py::value_error(std::string(name) + " must be an " + layout + " array, not of shape " +
                          ShapeText(image.array));
  constexpr py::ssize_t kLargest = std::numeric_limits<std::int32_t>::max();
  // Sides above INT32_MAX are refused so the casts below keep their value: a 2^31 x 1 x 3 array
  // stops here.
  if (image.array.shape(0) > kLargest || image.array.shape(1) > kLargest)
    throw py::value_error(std::string(name) + " of shape " + ShapeText(image.array) +
                          " is larger than a picture can be (" + std::to_string(kLargest) +
                          " pixels a side)");
  image.height = static_cast<std::int32_t>(image.array.shape(0));
  image.width = static_cast<std::int32_t>(image.array.shape(1));
  constexpr int kReadable =
      py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_ | py::detail::npy_api::NPY_ARRAY_ALIGNED_;
  // A copy is needed unless both flags are set. A strided view such as a[:, ::2] is not
  // C-contiguous, so it is copied.
  image.copy_needed = (image.array.flags() & kReadable) != kReadable;
  return image;
}

// Replaces the array by a C-contiguous aligned copy when it is not one.
void MakeReadable(TImage& image) {
  if (!image.copy_needed) return;
  // numpy.array copies by default, giving a fresh C-ordered buffer of the same dtype.
  image.array = py::module_::import("numpy").attr("array")(image.array, py::arg("order") = "C");
  image.copy_needed = false;
}

void EnsureFits(std::uint64_t bytes, const TImage& image) {
  // Passes the image's sides for the error text.
  engine::EnsureFits(bytes, image.height, image.width);
}

template <class T>
py::array_t<T> NewImage(const TImage& like, py::ssize_t channels) {
  // Left unfilled; the engine call is what writes it.
  return py::array_t<T>(std::vector<py::ssize_t>{like.height, like.width, channels});
}

std::uint64_t PixelBytes(const TImage& image, std::uint64_t per_pixel) {
  // Computed in uint64 so that large sides do not overflow: 50000 x 50000 x 8 is 20,000,000,000
  // bytes, beyond 32 bits.
  return static_cast<std::uint64_t>(image.height) * static_cast<std::uint64_t>(image.width) *
         per_pixel;
}

// The samples Demosaic is defined for: those of a mosaic of 8-bit pixels.
void CheckSamples(const std::int32_t* samples, std::int32_t height, std::int32_t width) {
  // Two samples a pixel, over the packed buffer that MakeReadable guarantees.
  const std::size_t count = static_cast<std::size_t>(height) * static_cast<std::size_t>(width) * 2;
  for (std::size_t k = 0; k < count; ++k) {
    if (samples[k] >= 0 && samples[k] <= 255) continue;
    // k / 2 is the pixel and k % 2 the sample: with width 3, k = 7 is pixel 3, which is row 1,
    // column 0, its C.
    const std::size_t pixel = k / 2;
    // Thrown with the GIL released, inside FromMosaic's work. The release guard takes the GIL back
    // as the exception unwinds, before the translator turns it into ValueError.
    throw engine::TArgumentError(
        "cfa samples must lie in 0..255, as in the mosaic of a picture; row " +
        std::to_string(pixel / static_cast<std::size_t>(width)) + ", column " +
        std::to_string(pixel % static_cast<std::size_t>(width)) + " holds " +
        (k % 2 == 0 ? "G = " : "C = ") + std::to_string(samples[k]));
  }
}

// A numpy.longdouble scalar holding exactly `value` (its padding bytes zero).
py::object LongDouble(long double value) {
  // A 0-d array holds the value in numpy's own long double storage. Zeroing it first fixes any
  // bytes that the value itself does not fill.
  py::array_t<long double> holder{std::vector<py::ssize_t>{}};
  std::memset(holder.mutable_data(), 0, sizeof(long double));
  *holder.mutable_data() = value;
  // Indexing a 0-d array by the empty tuple yields a numpy scalar rather than a view.
  return holder[py::tuple()];
}

py::object OptionalLongDouble(const std::optional<long double>& value) {
  return value ? LongDouble(*value) : py::none();
}

// An integer of more than 63 bits, rounded once to 64 significant bits (to nearest, ties to
// even), as a conversion of the exact value would round it; infinite beyond the range.
long double WideInteger(const py::object& whole) {
  // Only called when the integer overflows long long. The magnitude is rounded and the sign put
  // back at the end, so rounding is symmetric about zero.
  const bool negative = whole < py::int_(0);
  const py::object magnitude = negative ? -whole : whole;
  const auto bits = magnitude.attr("bit_length")().cast<long long>();  // more than 63
  long long exponent = bits - 64;
  // For 2^64 + 3 (65 bits) the exponent is 1, top is 2^63 + 1, rest is 1 and half is 1.
  py::object top = magnitude >> py::int_(exponent);  // the first 64 bits
  const py::object rest = magnitude - (top << py::int_(exponent));
  const py::object half = py::int_(1) << py::int_(exponent - 1);
  // Rounds up when the dropped part exceeds half, or equals it while top is odd. In the example
  // the tie with an odd top gives 2^63 + 2, that is 2^64 + 4 in all. 2^64 + 1 ties with the even
  // top 2^63 and stays 2^64.
  if (half < rest || (rest.equal(half) && (top & py::int_(1)).equal(py::int_(1))))
    top = top + py::int_(1);
  // Only a top of all ones can carry out: 2^64 - 1 plus one is 2^64, halved back to 2^63 with the
  // exponent raised. This is exact because its low bit is zero.
  if (!(top >> py::int_(64)).equal(py::int_(0))) {  // rounded up to 2^64
    top = top >> py::int_(1);
    ++exponent;
  }
  // The cap only keeps the cast to int in range. Any exponent that large makes ldexp overflow to
  // infinity on the usual long double formats.
  const long double rounded = std::ldexp(static_cast<long double>(top.cast<unsigned long long>()),
                                         static_cast<int>(std::min<long long>(exponent, 1 << 20)));
  return negative ? -rounded : rounded;
}

// A number as an extended value: a numpy.longdouble (or a 0-d array of one) by its bytes,
// other numpy floats and Python floats widened exactly, integers exactly when they have at most
// 64 bits and otherwise rounded once to nearest.
long double NumberArgument(const py::handle& value, const char* name) {
  // A longdouble is tested first and read by its bytes, so no value passes through a double and
  // loses digits.
  const py::module_ numpy = py::module_::import("numpy");
  if (py::isinstance(value, numpy.attr("longdouble")) ||
      (py::isinstance<py::array_t<long double>>(value) &&
       py::reinterpret_borrow<py::array>(value).ndim() == 0)) {
    // array::ensure turns a numpy scalar into a 0-d array, giving one data pointer for both forms.
    const py::array holder = py::array::ensure(value);
    long double number = 0;
    std::memcpy(&number, holder.data(), sizeof number);
    return number;
  }
  // A Python float is a double, which a long double holds exactly.
  if (PyFloat_Check(value.ptr())) return PyFloat_AsDouble(value.ptr());
  // Other numpy floats, such as float32, go through Python's float, also without loss.
  if (py::isinstance(value, numpy.attr("floating")))
    return py::reinterpret_steal<py::float_>(PyNumber_Float(value.ptr())).cast<double>();
  // Python's bool is an int, so True reads as 1.
  if (PyLong_Check(value.ptr()) || py::isinstance(value, numpy.attr("integer"))) {
    // PyNumber_Index gives a Python int for numpy integers too.
    const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!whole) throw py::error_already_set();
    int overflow = 0;
    // The overflow flag, not the returned value, tells whether the integer fits long long; only
    // one that does not takes the rounding path.
    const long long small = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
    return overflow == 0 ? static_cast<long double>(small) : WideInteger(whole);
  }
  throw py::type_error(std::string(name) +
                       " must be a number (numpy.longdouble, float or int), not " +
                       TypeName(value));
}

py::dict RowDict(const engine::TCells& cells) {
  py::dict row;
  // Keys follow ColumnNames and cells are taken by position, so cells must have an entry for every
  // column.
  for (std::size_t c = 0; c < engine::ColumnNames().size(); ++c)
    row[Text(engine::ColumnNames()[c])] = Text(cells[c]);
  return row;
}

engine::TCells CellsArgument(const py::handle& row) {
  engine::TCells cells;
  // The inverse of RowDict: each column must be present as a str, or the lookup raises KeyError
  // and Bytes raises TypeError.
  for (const std::string& name : engine::ColumnNames())
    cells.push_back(Bytes(row[Text(name)], name.c_str()));
  return cells;
}

// The measures' values as a tuple of numpy.longdouble (None where one failed).
py::tuple ValuesTuple(const std::vector<std::optional<long double>>& values) {
  py::tuple tuple(values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    tuple[i] = OptionalLongDouble(values[i]);
  return tuple;
}

std::optional<std::int32_t> SizeCell(const py::handle& row, const char* column) {
  const std::string cell = Bytes(row[py::str(column)], column);
  // An empty cell means no size, as for a picture not decoded. Otherwise Python's int() parses it,
  // so "640" gives 640 and "abc" raises ValueError.
  if (cell.empty()) return std::nullopt;
  return py::int_(py::str(cell)).cast<std::int32_t>();
}

// ---- the functions ----

py::array_t<std::uint8_t> Load(const py::object& path) {
  // The path is read with the GIL held, because os.fsencode is Python code.
  const std::string file = PathArgument(path);
  // optional lets the picture be made inside the release block and outlive it.
  std::optional<engine::TLoadedPicture> picture;
  {
    py::gil_scoped_release release;
    picture.emplace(engine::LoadPicture(file));
  }
  // The result array is a Python object, so it is made with the GIL back.
  py::array_t<std::uint8_t> rgb(std::vector<py::ssize_t>{picture->Height(), picture->Width(), 3});
  std::uint8_t* out = rgb.mutable_data();
  {
    py::gil_scoped_release release;
    picture->CopyRgb(out);
    // The bitmap is freed here, still without the GIL, before the array is returned.
    picture.reset();
  }
  return rgb;
}

py::array_t<std::int32_t> Mosaic(const py::object& value) {
  TImage rgb = ImageArgument<std::uint8_t>(value, "rgb", 3, "uint8");
  // The budget counts a copy of the input, if one is needed, plus the output of two int32 a pixel.
  // It runs before the copy is made: 1000 x 1000 needs 8,000,000 bytes of output.
  EnsureFits(rgb.CopyBytes() + PixelBytes(rgb, 2 * sizeof(std::int32_t)), rgb);
  MakeReadable(rgb);
  py::array_t<std::int32_t> cfa = NewImage<std::int32_t>(rgb, 2);
  std::int32_t* out = cfa.mutable_data();
  {
    py::gil_scoped_release release;
    engine::Mosaic(rgb.Data<std::uint8_t>(), rgb.height, rgb.width, out);
  }
  return cfa;
}

// A mosaic in, a picture out: `work(cfa, height, width, rgb)` with the GIL released, holding
// `working_bytes` besides.
template <class TWork>
py::array_t<std::uint8_t> FromMosaic(const py::object& value,
                                     std::uint64_t (*working_bytes)(std::int32_t, std::int32_t),
                                     TWork work) {
  TImage cfa = ImageArgument<std::int32_t>(value, "cfa", 2, "int32");
  // The output takes three bytes a pixel, plus the engine call's own figure; 100 x 100 with a
  // contiguous cfa asks 30,000 bytes beyond that figure.
  EnsureFits(cfa.CopyBytes() + PixelBytes(cfa, 3) + working_bytes(cfa.height, cfa.width), cfa);
  MakeReadable(cfa);
  py::array_t<std::uint8_t> rgb = NewImage<std::uint8_t>(cfa, 3);
  std::uint8_t* out = rgb.mutable_data();
  {
    py::gil_scoped_release release;
    work(cfa.Data<std::int32_t>(), cfa.height, cfa.width, out);
  }
  return rgb;
}

py::array_t<std::uint8_t> MosaicView(const py::object& value) {
  return FromMosaic(value, engine::MosaicViewBytes, engine::MosaicView);
}

py::array_t<std::uint8_t> Demosaic(const py::object& value) {
  return FromMosaic(
      value, engine::DemosaicBytes,
      [](const std::int32_t* cfa, std::int32_t height, std::int32_t width, std::uint8_t* rgb) {
        // Demosaic is defined only for samples in 0..255, so they are checked first, in a full
        // pass over the input without the GIL.
        CheckSamples(cfa, height, width);
        engine::Demosaic(cfa, height, width, rgb);
      });
}

py::object Measure(std::size_t index, const py::object& first, const py::object& second) {
  TImage original = ImageArgument<std::uint8_t>(first, "original", 3, "uint8");
  TImage recovered = ImageArgument<std::uint8_t>(second, "recovered", 3, "uint8");
  // Only height and width are compared, since both arrays already have 3 channels.
  if (original.height != recovered.height || original.width != recovered.width)
    throw py::value_error("original and recovered must have the same shape, not " +
                          ShapeText(original.array) + " and " + ShapeText(recovered.array));
  // The engine's figure is charged to original's sides, which equal recovered's.
  EnsureFits(original.CopyBytes() + recovered.CopyBytes() +
                 engine::MeasureBytes(original.height, original.width),
             original);
  MakeReadable(original);
  MakeReadable(recovered);
  long double value = 0;
  {
    py::gil_scoped_release release;
    value = engine::Measure(index, original.Data<std::uint8_t>(), recovered.Data<std::uint8_t>(),
                            original.height, original.width);
  }
  // Boxed after the GIL is back, because it makes a numpy object.
  return LongDouble(value);
}

py::str FloatToStr(const py::object& value, const py::object& separator) {
  // The value is read before the separator, so a bad value is reported first. A separator of more
  // than one character is allowed.
  const long double number = NumberArgument(value, "value");
  const std::string text = Bytes(separator, "separator");
  if (text.empty()) throw py::value_error("separator must not be empty");
  return Text(engine::FloatText(number, text));
}

void SaveBmp(const py::object& value, const py::object& path) {
  TImage rgb = ImageArgument<std::uint8_t>(value, "rgb", 3, "uint8");
  // The path is checked before the budget, so a bad path is refused even for a picture too large.
  const std::string file = PathArgument(path);
  EnsureFits(rgb.CopyBytes() + engine::SaveBmpBytes(rgb.height, rgb.width), rgb);
  MakeReadable(rgb);
  // The guard lasts to the end of the function, so the GIL is retaken after the write, or as its
  // error unwinds.
  py::gil_scoped_release release;
  engine::SaveBmp(rgb.Data<std::uint8_t>(), rgb.height, rgb.width, file);
}

py::dict BatchRow(const std::string& file) {
  std::optional<engine::TBatchRow> result;
  {
    py::gil_scoped_release release;
    // The whole run, from load to measures, goes without the GIL; its failures come back in the
    // row.
    result = engine::ProcessPath(file);
  }
  py::dict row = RowDict(result->cells);
  row["values"] = ValuesTuple(result->values);
  row["failed"] = py::bool_(result->failed);
  py::list warnings;
  for (const std::string& warning : result->warnings)
    warnings.append(Text(warning));
  row["warnings"] = warnings;
  return row;
}

py::dict Process(const py::object& path) {
  // Unlike _batch_row, refuses an empty path with ValueError.
  return BatchRow(PathArgument(path));
}

py::dict MeanRow(const py::iterable& rows) {
  std::vector<engine::TRowForMean> for_mean;
  for (const py::handle row : rows) {
    engine::TRowForMean entry;
    // Each row must have width, height and values keys, as process() returns them; a missing key
    // raises KeyError.
    entry.width = SizeCell(row, "width");
    entry.height = SizeCell(row, "height");
    const py::sequence values = row["values"].cast<py::sequence>();
    const std::size_t count = engine::MeasureNames().size();
    // A row's values must match the measures in number: with six measures, a tuple of five is
    // refused.
    if (values.size() != count)
      throw py::value_error("a row must have " + std::to_string(count) + " values, not " +
                            std::to_string(values.size()));
    for (std::size_t i = 0; i < count; ++i) {
      // None stays a missing value, which the mean leaves out; any number is read as
      // NumberArgument reads it.
      entry.values.push_back(values[i].is_none()
                                 ? std::nullopt
                                 : std::optional<long double>(NumberArgument(values[i], "value")));
    }
    for_mean.push_back(entry);
  }
  const engine::TMeanRow mean = engine::MeanOf(for_mean);
  py::dict row = RowDict(mean.cells);
  row["values"] = ValuesTuple(mean.values);
  return row;
}

py::list ExpandInputs(const py::iterable& paths) {
  std::vector<std::string> files;
  for (const py::handle path : paths)
    files.push_back(BatchPathArgument(path, "each path"));
  py::list pictures;
  for (const std::string& picture : engine::ExpandPaths(files))
    pictures.append(Text(picture));
  return pictures;
}

py::bytes AsBytes(const std::string& text) {
  // The writer's text goes back as bytes, undecoded, so file names in it keep their bytes.
  return py::bytes(text);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  py::options options;
  options.disable_function_signatures();  // each docstring begins with its own
  m.doc() = "The compiled core of mosaiclab; import mosaiclab, which re-exports it.";
  m.attr("__version__") = MOSAICLAB_VERSION;  // the project's version, from its CMake project

  // LongDouble and NumberArgument copy raw bytes between numpy.longdouble and long double, so the
  // import fails if their sizes differ.
  if (py::dtype::of<long double>().itemsize() != sizeof(long double))
    throw std::runtime_error("numpy.longdouble is not this compiler's long double");

  // mosaiclab.Error derives from RuntimeError, so a handler for RuntimeError also catches it.
  error_type = PyErr_NewExceptionWithDoc(
      "mosaiclab.Error",
      "An error of the window: a file that cannot be read or written, a picture that cannot be "
      "decoded, a floating-point fault of a measure. str() is the error box's text, followed by "
      "the reason behind it when the error carries one.",
      PyExc_RuntimeError, nullptr);
  if (error_type == nullptr) throw py::error_already_set();
  m.add_object("Error", py::handle(error_type));
  // TWindowError becomes mosaiclab.Error and TArgumentError becomes ValueError, both through Text,
  // so file names that are not UTF-8 survive. Any other exception leaves this translator for
  // pybind11's own.
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const engine::TWindowError& e) {
      PyErr_SetObject(error_type, Text(e.what()).ptr());
    } catch (const engine::TArgumentError& e) {
      PyErr_SetObject(PyExc_ValueError, Text(e.what()).ptr());
    }
  });

  m.def("load", &Load, py::arg("path"),
        R"(load(path) -> numpy.ndarray

Decodes a JPEG or BMP file as the window's Load File does: the reader follows the name
("bmp" in any letter case is a BMP file, every other name a JPEG file).

path: str, bytes or os.PathLike, not empty; opened by its full path.
Returns an H x W x 3 uint8 array, R, G, B.
Raises mosaiclab.Error with the error box's text ("Cannot open file /full/path.",
"JPEG error #52.", "Bitmap image is not valid.", ...), ValueError for a path that is empty
or holds a NUL byte.)");

  m.def("mosaic", &Mosaic, py::arg("rgb"),
        R"(mosaic(rgb) -> numpy.ndarray

Samples a picture into the vertical-stripe mosaic: every pixel keeps its green, and its red
on odd columns, its blue on even ones.

rgb: H x W x 3 uint8 array, R, G, B.
Returns an H x W x 2 int32 array of the samples (G, C), C being R or B by the column.)");

  m.def("mosaic_view", &MosaicView, py::arg("cfa"),
        R"(mosaic_view(cfa) -> numpy.ndarray

The false-colour view the window shows after mosaic: even columns (0, G, C), odd columns
(C, G, 0), the low 8 bits of each sample.

cfa: H x W x 2 int32 array of samples (G, C), as mosaic() returns.
Returns an H x W x 3 uint8 array, R, G, B.)");

  m.def("demosaic", &Demosaic, py::arg("cfa"),
        R"(demosaic(cfa) -> numpy.ndarray

Reconstructs the full-colour picture from its mosaic by gradient-weighted colour-difference
interpolation and clamps it to 0..255: the picture the window shows after Demosaic.

cfa: H x W x 2 int32 array of samples (G, C), each in 0..255, as mosaic() returns. Read in
place when C-contiguous.
Returns an H x W x 3 uint8 array, R, G, B.
Raises ValueError for a sample outside 0..255.)");

  // A function for each measure of the batch's run, named and described by the table.
  static const std::string measure_tail = R"(

original, recovered: H x W x 3 uint8 arrays of one shape, R, G, B (the loaded picture and
its reconstruction). Every measure skips a border three pixels wide.
Returns the extended value itself; float_to_str() gives the window's text of it.
Raises mosaiclab.Error("Invalid floating point operation.") when nothing is left to measure
(a picture of 6 pixels or fewer a side).)";
  // Static, so the docstrings' storage stays alive as long as the program does.
  static std::vector<std::string> measure_docs;
  const std::vector<engine::TMeasureName> names = engine::MeasureNames();
  for (const engine::TMeasureName& name : names)
    measure_docs.push_back(name.python_name + "(original, recovered) -> numpy.longdouble\n\n" +
                           name.description + measure_tail);
  // Each function captures its index, which is its measure's place in MeasureNames and so in
  // DefaultMeasures.
  for (std::size_t i = 0; i < names.size(); ++i) {
    m.def(
        names[i].python_name.c_str(),
        [i](const py::object& original, const py::object& recovered) {
          return Measure(i, original, recovered);
        },
        py::arg("original"), py::arg("recovered"), measure_docs[i].c_str());
  }

  m.def("float_to_str", &FloatToStr, py::arg("value"), py::arg("separator") = py::str("."),
        R"(float_to_str(value, separator=".") -> str

The window's text of a value: 15 significant digits of the exact binary value, ties away
from zero; fixed notation for decimal exponents -3..15, otherwise d.dddE[-]x; "NAN", "INF",
"-INF".

value: numpy.longdouble (read by its bytes, never through a double), float or int.
separator: the decimal separator, a non-empty str.)");

  m.def("save_bmp", &SaveBmp, py::arg("rgb"), py::arg("path"),
        R"(save_bmp(rgb, path) -> None

Writes a picture as the window's Save File writes the picture on view: an uncompressed
24-bit BMP, bottom row first, whatever the name; an empty file for a 0 x 0 picture.

rgb: H x W x 3 uint8 array, R, G, B.
path: str, bytes or os.PathLike, not empty; created by its full path, replacing any file
there.
Raises mosaiclab.Error("Cannot create file /full/path.") or ("Stream write error."),
ValueError for a path that is empty or holds a NUL byte.)");

  // Built once: the column names are quoted and joined, so columns a and b give "a", "b" inside
  // the docstring.
  static const std::string process_doc = [] {
    std::string columns;
    for (const std::string& name : engine::ColumnNames())
      columns += (columns.empty() ? "\"" : ", \"") + name + "\"";
    return R"(process(path) -> dict

One picture through the batch's whole run: load, mosaic, demosaic and the measures.
Never raises for a failure of the picture; ValueError for a path that is empty or holds a
NUL byte.

Returns the batch's row: the CSV's cells by column name ()" +
           columns + R"(), each the text mosaiclab-batch prints ("" when empty), plus "values", the
measures as numpy.longdouble (None when one failed), and "failed", whether any step failed.)";
  }();
  m.def("process", &Process, py::arg("path"), process_doc.c_str());

  // Unlike process, this does not refuse an empty path; the batch reports it as a failure in its
  // row.
  m.def(
      "_batch_row",
      [](const py::object& path) { return BatchRow(BatchPathArgument(path, "path")); },
      py::arg("path"),
      "_batch_row(path) -> dict\n\nprocess() of a PATH as the batch takes it (an empty one "
      "fails in its row).");
  m.def("_mean_row", &MeanRow, py::arg("rows"),
        "_mean_row(rows) -> dict\n\nThe batch's mean row of rows as process() returns them.");
  m.def("_expand_inputs", &ExpandInputs, py::arg("paths"),
        "_expand_inputs(paths) -> list\n\nThe batch's pictures for its PATH arguments.");
  m.def(
      "_full_path",
      [](const py::object& path) {
        return Text(engine::FullPathOf(BatchPathArgument(path, "path")));
      },
      py::arg("path"), "_full_path(path) -> str\n\nThe full path the batch opens a picture by.");
  // Computed once at import, a tuple of str in ColumnNames order.
  m.attr("_columns") = [] {
    py::tuple names(engine::ColumnNames().size());
    for (std::size_t c = 0; c < engine::ColumnNames().size(); ++c)
      names[c] = Text(engine::ColumnNames()[c]);
    return names;
  }();

  py::class_<engine::TTextWriter>(m, "_TextWriter",
                                  "The batch's CSV or JSON text, piece by piece, as bytes.")
      .def(py::init([](const std::string& format) {
             // The format arrives as std::string; an unknown one raises ValueError through
             // TArgumentError.
             return std::make_unique<engine::TTextWriter>(format);
           }),
           py::arg("format"))
      .def("begin", [](engine::TTextWriter& w) { return AsBytes(w.Begin()); })
      .def("picture",
           [](engine::TTextWriter& w, const py::dict& row) {
             std::vector<std::string> warnings;
             // warnings is optional, so a row without that key still writes with none.
             if (row.contains("warnings"))
               for (const py::handle warning : row["warnings"])
                 warnings.push_back(Bytes(warning, "warning"));
             // CellsArgument takes every column name from the row; extra keys are ignored.
             return AsBytes(w.Picture(CellsArgument(row), warnings));
           })
      .def("end", [](engine::TTextWriter& w, const py::dict& mean) {
        // Each measure's count of values its mean left out, in the columns' order.
        std::vector<std::pair<std::string, std::size_t>> left_out;
        // Without mean_left_out no counts are passed. With it, every measure's caption must be a
        // key holding a count.
        if (mean.contains("mean_left_out")) {
          const py::dict counts = mean["mean_left_out"].cast<py::dict>();
          for (const engine::TMeasureName& measure : engine::MeasureNames())
            left_out.emplace_back(measure.caption,
                                  counts[Text(measure.caption)].cast<std::size_t>());
        }
        return AsBytes(w.End(CellsArgument(mean), left_out));
      });
}
