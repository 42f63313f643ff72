// mosaiclab._core: the functions of the Python module over numpy arrays. Each checks its
// arguments, makes the arrays it returns, and hands the work to one engine call with the GIL
// released. An array already C-contiguous and aligned is read where it lies; only another layout
// is copied first, and only once the memory budget has allowed the copy.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "python/engine.h"

namespace py = pybind11;
namespace engine = mosaiclab_python;

namespace {

PyObject* error_type = nullptr;  // mosaiclab.Error

// Text from the program as str; bytes that are not UTF-8 (file names) kept as surrogates, as
// Python keeps them in file names.
py::str Text(const std::string& text) {
  PyObject* str =
      PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "surrogateescape");
  if (str == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(str);
}

// A str back into the program's bytes (the inverse of Text).
std::string Bytes(const py::handle& text, const char* name) {
  if (!PyUnicode_Check(text.ptr()))
    throw py::type_error(std::string(name) + " must be a str, not " +
                         std::string(py::str(py::type::handle_of(text).attr("__name__"))));
  PyObject* bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape");
  if (bytes == nullptr) throw py::error_already_set();
  return std::string(py::reinterpret_steal<py::bytes>(bytes));
}

// A PATH as the batch takes it: str, bytes or os.PathLike, as the operating system takes it.
// The operating system's names end at a NUL byte, so one inside would name another file.
std::string BatchPathArgument(const py::handle& path, const char* name) {
  std::string file(py::module_::import("os").attr("fsencode")(path).cast<py::bytes>());
  if (file.find('\0') != std::string::npos)
    throw py::value_error(std::string(name) + " must not contain a NUL byte");
  return file;
}

// A file to open or create: a PATH that is not empty (no file has the empty name).
std::string PathArgument(const py::handle& path) {
  std::string file = BatchPathArgument(path, "path");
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
  py::array array;
  std::int32_t height = 0;
  std::int32_t width = 0;
  bool copy_needed = false;  // not C-contiguous and aligned

  std::uint64_t Bytes() const { return static_cast<std::uint64_t>(array.nbytes()); }
  // The bytes a contiguous copy takes, when one is needed.
  std::uint64_t CopyBytes() const { return copy_needed ? Bytes() : 0; }
  template <class T>
  const T* Data() const {
    return static_cast<const T*>(array.data());
  }
};

// H x W x channels, or H x W when channels is 0.
std::string LayoutText(py::ssize_t channels) {
  return channels == 0 ? "H x W" : "H x W x " + std::to_string(channels);
}

template <class T>
TImage ImageArgument(const py::handle& value, const char* name, py::ssize_t channels,
                     const char* dtype_name) {
  const std::string layout = LayoutText(channels);
  if (!py::isinstance<py::array>(value))
    throw py::type_error(std::string(name) + " must be a numpy array of " + dtype_name + " (" +
                         layout + "), not " + TypeName(value));
  TImage image;
  image.array = py::reinterpret_borrow<py::array>(value);
  if (!py::isinstance<py::array_t<T>>(value))
    throw py::type_error(std::string(name) + " must be an array of " + dtype_name + ", not " +
                         std::string(py::str(image.array.dtype())));
  const py::ssize_t dimensions = channels == 0 ? 2 : 3;
  if (image.array.ndim() != dimensions || (channels != 0 && image.array.shape(2) != channels))
    throw py::value_error(std::string(name) + " must be an " + layout + " array, not of shape " +
                          ShapeText(image.array));
  constexpr py::ssize_t kLargest = std::numeric_limits<std::int32_t>::max();
  if (image.array.shape(0) > kLargest || image.array.shape(1) > kLargest)
    throw py::value_error(std::string(name) + " of shape " + ShapeText(image.array) +
                          " is larger than a picture can be (" + std::to_string(kLargest) +
                          " pixels a side)");
  image.height = static_cast<std::int32_t>(image.array.shape(0));
  image.width = static_cast<std::int32_t>(image.array.shape(1));
  constexpr int kReadable =
      py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_ | py::detail::npy_api::NPY_ARRAY_ALIGNED_;
  image.copy_needed = (image.array.flags() & kReadable) != kReadable;
  return image;
}

// Replaces the array by a C-contiguous aligned copy when it is not one.
void MakeReadable(TImage& image) {
  if (!image.copy_needed) return;
  image.array = py::module_::import("numpy").attr("array")(image.array, py::arg("order") = "C");
  image.copy_needed = false;
}

void EnsureFits(std::uint64_t bytes, const TImage& image) {
  engine::EnsureFits(bytes, image.height, image.width);
}

template <class T>
py::array_t<T> NewImage(const TImage& like, py::ssize_t channels) {
  if (channels == 0) return py::array_t<T>(std::vector<py::ssize_t>{like.height, like.width});
  return py::array_t<T>(std::vector<py::ssize_t>{like.height, like.width, channels});
}

std::uint64_t PixelBytes(const TImage& image, std::uint64_t per_pixel) {
  return static_cast<std::uint64_t>(image.height) * static_cast<std::uint64_t>(image.width) *
         per_pixel;
}

// The samples Demosaic is defined for: those of a mosaic of 8-bit pixels.
void CheckSamples(const std::int32_t* samples, std::int32_t height, std::int32_t width) {
  const std::size_t count = static_cast<std::size_t>(height) * static_cast<std::size_t>(width) * 2;
  for (std::size_t k = 0; k < count; ++k) {
    if (samples[k] >= 0 && samples[k] <= 255) continue;
    const std::size_t pixel = k / 2;
    throw engine::TArgumentError(
        "cfa samples must lie in 0..255, as in the mosaic of a picture; row " +
        std::to_string(pixel / static_cast<std::size_t>(width)) + ", column " +
        std::to_string(pixel % static_cast<std::size_t>(width)) + " holds " +
        (k % 2 == 0 ? "G = " : "C = ") + std::to_string(samples[k]));
  }
}

// A numpy.longdouble scalar holding exactly `value` (its padding bytes zero).
py::object LongDouble(long double value) {
  py::array_t<long double> holder{std::vector<py::ssize_t>{}};
  std::memset(holder.mutable_data(), 0, sizeof(long double));
  *holder.mutable_data() = value;
  return holder[py::tuple()];
}

py::object OptionalLongDouble(const std::optional<long double>& value) {
  return value ? LongDouble(*value) : py::none();
}

// An integer beyond 63 bits from its hexadecimal digits (which Python writes at any length),
// rounded once to nearest, ties to even, as the C library converts every such text; infinite
// beyond the range.
long double WideInteger(const py::object& whole) {
  const bool negative = whole < py::int_(0);
  const py::object digits =
      py::module_::import("builtins").attr("format")(negative ? -whole : whole, "x");
  const std::string text = (negative ? "-0x" : "0x") + digits.cast<std::string>();
  return std::strtold(text.c_str(), nullptr);
}

// A number as an extended value: a numpy.longdouble (or a 0-d array of one) by its bytes,
// other numpy floats and Python floats widened exactly, integers exactly when they have at most
// 63 bits and otherwise rounded once to nearest.
long double NumberArgument(const py::handle& value, const char* name) {
  const py::module_ numpy = py::module_::import("numpy");
  if (py::isinstance(value, numpy.attr("longdouble")) ||
      (py::isinstance<py::array_t<long double>>(value) &&
       py::reinterpret_borrow<py::array>(value).ndim() == 0)) {
    const py::array holder = py::array::ensure(value);
    long double number = 0;
    std::memcpy(&number, holder.data(), sizeof number);
    return number;
  }
  if (PyFloat_Check(value.ptr())) return PyFloat_AsDouble(value.ptr());
  if (py::isinstance(value, numpy.attr("floating")))
    return py::reinterpret_steal<py::float_>(PyNumber_Float(value.ptr())).cast<double>();
  if (PyLong_Check(value.ptr()) || py::isinstance(value, numpy.attr("integer"))) {
    const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!whole) throw py::error_already_set();
    int overflow = 0;
    const long long small = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
    return overflow == 0 ? static_cast<long double>(small) : WideInteger(whole);
  }
  throw py::type_error(std::string(name) +
                       " must be a number (numpy.longdouble, float or int), not " +
                       TypeName(value));
}

// ---- a batch run's choice and rows ----

// A list argument: None (nothing chosen), a str of comma-separated names, or an iterable of str.
std::vector<std::string> NamesArgument(const py::handle& value, const char* name) {
  std::vector<std::string> names;
  if (value.is_none()) return names;
  const auto split = [&](const std::string& text) {
    std::size_t from = 0;
    while (true) {
      const std::size_t comma = text.find(',', from);
      names.push_back(text.substr(from, comma - from));
      if (comma == std::string::npos) return;
      from = comma + 1;
    }
  };
  if (PyUnicode_Check(value.ptr())) {
    split(Bytes(value, name));
    return names;
  }
  if (!py::isinstance<py::iterable>(value))
    throw py::type_error(std::string(name) + " must be a str, a sequence of str or None, not " +
                         TypeName(value));
  for (const py::handle item : py::reinterpret_borrow<py::iterable>(value))
    names.push_back(Bytes(item, (std::string("each of ") + name).c_str()));
  if (names.empty()) throw py::value_error(std::string(name) + " must not be empty");
  return names;
}

std::int32_t BorderArgument(const py::handle& value) {
  if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr()))
    throw py::type_error("border must be an int, not " + TypeName(value));
  const long long border = value.cast<long long>();
  if (border < 0 || border > std::numeric_limits<std::int32_t>::max())
    throw py::value_error("border must be 0 or more, not " + std::to_string(border));
  return static_cast<std::int32_t>(border);
}

engine::TRunChoice ChoiceArgument(const py::handle& pairs, const py::handle& measures,
                                  const py::handle& border) {
  engine::TRunChoice choice;
  choice.pairs = NamesArgument(pairs, "pairs");
  choice.measures = NamesArgument(measures, "measures");
  choice.border = BorderArgument(border);
  engine::CheckChoice(choice);
  return choice;
}

bool IsSizeColumn(const std::string& column) {
  return column == "width" || column == "height";
}

// A row as a dict: the cells by column name, width and height as int (None when not decoded)
// in a picture's row and as their texts in a mean row, the rest as the batch's texts.
py::dict RowDict(const engine::TCells& columns, const engine::TCells& cells,
                 const std::optional<std::int32_t>& width,
                 const std::optional<std::int32_t>& height, bool sizes_as_int) {
  py::dict row;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (sizes_as_int && IsSizeColumn(columns[c])) {
      const std::optional<std::int32_t>& size = columns[c] == "width" ? width : height;
      row[Text(columns[c])] = size ? py::object(py::int_(*size)) : py::object(py::none());
    } else {
      row[Text(columns[c])] = Text(cells[c]);
    }
  }
  return row;
}

// A cell of a row dict back into the batch's text: a str as it is, an int as its digits, None
// as the empty cell.
std::string CellArgument(const py::handle& cell, const std::string& column) {
  if (cell.is_none()) return "";
  if (PyLong_Check(cell.ptr()) && !PyBool_Check(cell.ptr())) return std::string(py::str(cell));
  return Bytes(cell, column.c_str());
}

engine::TCells CellsArgument(const engine::TCells& columns, const py::handle& row) {
  engine::TCells cells;
  for (const std::string& name : columns)
    cells.push_back(CellArgument(row[Text(name)], name));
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
  const py::object cell = row[py::str(column)];
  if (cell.is_none()) return std::nullopt;
  if (PyLong_Check(cell.ptr()) && !PyBool_Check(cell.ptr())) return cell.cast<std::int32_t>();
  const std::string text = Bytes(cell, column);
  if (text.empty()) return std::nullopt;
  return py::int_(py::str(text)).cast<std::int32_t>();
}

// ---- the functions ----

py::array_t<std::uint8_t> Load(const py::object& path) {
  const std::string file = PathArgument(path);
  std::optional<engine::TPictureFile> picture;
  {
    py::gil_scoped_release release;
    picture.emplace(file);
  }
  py::array_t<std::uint8_t> rgb(std::vector<py::ssize_t>{picture->Height(), picture->Width(), 3});
  std::uint8_t* out = rgb.mutable_data();
  {
    py::gil_scoped_release release;
    picture->ReadRgb(out);
    picture.reset();
  }
  return rgb;
}

py::list Patterns() {
  py::list names;
  for (const std::string& name : engine::PatternNames())
    names.append(Text(name));
  return names;
}

py::dict MethodsDict() {
  py::dict methods;
  for (const engine::TMethodInfo& info : engine::MethodInfos()) {
    py::dict entry;
    entry["summary"] = Text(info.summary);
    entry["takes"] = Text(info.takes);
    py::tuple patterns(info.patterns.size());
    for (std::size_t k = 0; k < info.patterns.size(); ++k)
      patterns[k] = Text(info.patterns[k]);
    entry["patterns"] = patterns;
    methods[Text(info.name)] = entry;
  }
  return methods;
}

py::array_t<bool> CfaMask(const py::object& pattern, const py::object& height,
                          const py::object& width) {
  const std::string text = Bytes(pattern, "pattern");
  engine::PatternInfo(text);
  const auto size = [](const py::object& value, const char* name) {
    if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr()))
      throw py::type_error(std::string(name) + " must be an int, not " + TypeName(value));
    const long long n = value.cast<long long>();
    if (n < 0 || n > std::numeric_limits<std::int32_t>::max())
      throw py::value_error(std::string(name) + " must lie in 0.." +
                            std::to_string(std::numeric_limits<std::int32_t>::max()) + ", not " +
                            std::to_string(n));
    return static_cast<std::int32_t>(n);
  };
  const std::int32_t h = size(height, "height");
  const std::int32_t w = size(width, "width");
  engine::EnsureFits(static_cast<std::uint64_t>(h) * static_cast<std::uint64_t>(w) * 3, h, w);
  py::array_t<bool> mask(std::vector<py::ssize_t>{h, w, 3});
  bool* out = mask.mutable_data();
  {
    py::gil_scoped_release release;
    engine::CfaMask(text, h, w, out);
  }
  return mask;
}

py::array Mosaic(const py::object& value, const py::object& pattern) {
  const std::string text = Bytes(pattern, "pattern");
  const bool stripe = engine::PatternInfo(text).stripe;
  TImage rgb = ImageArgument<std::uint8_t>(value, "rgb", 3, "uint8");
  EnsureFits(rgb.CopyBytes() + PixelBytes(rgb, stripe ? 2 * sizeof(std::int32_t) : 1), rgb);
  MakeReadable(rgb);
  if (stripe) {
    py::array_t<std::int32_t> cfa = NewImage<std::int32_t>(rgb, 2);
    std::int32_t* out = cfa.mutable_data();
    py::gil_scoped_release release;
    engine::Mosaic(text, rgb.Data<std::uint8_t>(), rgb.height, rgb.width, out, nullptr);
    return cfa;
  }
  py::array_t<std::uint8_t> cfa = NewImage<std::uint8_t>(rgb, 0);
  std::uint8_t* out = cfa.mutable_data();
  py::gil_scoped_release release;
  engine::Mosaic(text, rgb.Data<std::uint8_t>(), rgb.height, rgb.width, nullptr, out);
  return cfa;
}

// A mosaic argument of the pattern's layout: (G, C) pairs, H x W x 2 int32, of the stripe
// pattern; one 8-bit sample a pixel, H x W uint8, of any other.
TImage MosaicArgument(const py::object& value, bool stripe) {
  return stripe ? ImageArgument<std::int32_t>(value, "cfa", 2, "int32")
                : ImageArgument<std::uint8_t>(value, "cfa", 0, "uint8");
}

// A mosaic in, a picture out: `work(pairs, samples, height, width, rgb)` with the GIL released,
// holding `working_bytes` besides.
template <class TWork>
py::array_t<std::uint8_t> FromMosaic(const py::object& value, bool stripe,
                                     std::uint64_t working_bytes, TWork work) {
  TImage cfa = MosaicArgument(value, stripe);
  EnsureFits(cfa.CopyBytes() + PixelBytes(cfa, 3) + working_bytes, cfa);
  MakeReadable(cfa);
  py::array_t<std::uint8_t> rgb = NewImage<std::uint8_t>(cfa, 3);
  std::uint8_t* out = rgb.mutable_data();
  {
    py::gil_scoped_release release;
    work(stripe ? cfa.Data<std::int32_t>() : nullptr, stripe ? nullptr : cfa.Data<std::uint8_t>(),
         cfa.height, cfa.width, out);
  }
  return rgb;
}

py::array_t<std::uint8_t> MosaicView(const py::object& value, const py::object& pattern) {
  const std::string text = Bytes(pattern, "pattern");
  const bool stripe = engine::PatternInfo(text).stripe;
  return FromMosaic(
      value, stripe, 0,
      [&](const std::int32_t* pairs, const std::uint8_t* samples, std::int32_t h, std::int32_t w,
          std::uint8_t* rgb) { engine::MosaicView(text, pairs, samples, h, w, rgb); });
}

py::array_t<std::uint8_t> Demosaic(const py::object& value, const py::object& method,
                                   const py::object& pattern) {
  const std::string text = Bytes(pattern, "pattern");
  const std::string method_text = method.is_none() ? std::string() : Bytes(method, "method");
  if (!method.is_none() && method_text.empty())
    throw py::value_error("method must be a method's name or None, not ''");
  const bool stripe = engine::PatternInfo(text).stripe;
  const TImage shape = MosaicArgument(value, stripe);
  return FromMosaic(value, stripe,
                    engine::DemosaicBytes(text, method_text, shape.height, shape.width),
                    [&](const std::int32_t* pairs, const std::uint8_t* samples, std::int32_t h,
                        std::int32_t w, std::uint8_t* rgb) {
                      if (pairs != nullptr) CheckSamples(pairs, h, w);
                      engine::Demosaic(text, method_text, pairs, samples, h, w, rgb);
                    });
}

// Two pictures of one shape, readable in place.
std::pair<TImage, TImage> PicturePair(const py::object& first, const py::object& second,
                                      std::uint64_t besides) {
  TImage original = ImageArgument<std::uint8_t>(first, "original", 3, "uint8");
  TImage recovered = ImageArgument<std::uint8_t>(second, "recovered", 3, "uint8");
  if (original.height != recovered.height || original.width != recovered.width)
    throw py::value_error("original and recovered must have the same shape, not " +
                          ShapeText(original.array) + " and " + ShapeText(recovered.array));
  EnsureFits(original.CopyBytes() + recovered.CopyBytes() + besides, original);
  MakeReadable(original);
  MakeReadable(recovered);
  return {std::move(original), std::move(recovered)};
}

// The measures `indices` of two pictures in one pass, in that order; mosaiclab.Error of the
// first that failed.
std::vector<long double> RunMeasures(const std::vector<std::size_t>& indices,
                                     const py::object& first, const py::object& second,
                                     std::int32_t border) {
  const auto [original, recovered] = PicturePair(first, second, 0);
  std::vector<engine::TMeasureOutcome> outcomes;
  {
    py::gil_scoped_release release;
    outcomes =
        engine::Measures(indices, original.Data<std::uint8_t>(), recovered.Data<std::uint8_t>(),
                         original.height, original.width, border);
  }
  std::vector<long double> values;
  for (const engine::TMeasureOutcome& outcome : outcomes) {
    if (!outcome.value) throw engine::TWindowError(outcome.error);
    values.push_back(*outcome.value);
  }
  return values;
}

py::dict MeasuresDict(const py::object& first, const py::object& second, const py::object& names,
                      const py::object& border) {
  engine::TRunChoice choice;
  choice.measures = NamesArgument(names, "names");
  const std::vector<std::size_t> indices = engine::ChosenMeasures(choice);
  const std::vector<long double> values =
      RunMeasures(indices, first, second, BorderArgument(border));
  const std::vector<engine::TMeasureName> table = engine::MeasureNames();
  py::dict result;
  for (std::size_t k = 0; k < indices.size(); ++k)
    result[Text(table[indices[k]].python_name)] = LongDouble(values[k]);
  return result;
}

py::object PsnrChannel(const py::object& first, const py::object& second, const py::object& channel,
                       const py::object& border) {
  static const char* const kNames[] = {"psnr_r", "psnr_g", "psnr_b"};
  std::size_t which = 3;
  if (PyUnicode_Check(channel.ptr())) {
    const std::string text = Bytes(channel, "channel");
    for (std::size_t k = 0; k < 3; ++k)
      if (text.size() == 1 && (text[0] == "RGB"[k] || text[0] == "rgb"[k])) which = k;
  } else if (PyLong_Check(channel.ptr()) && !PyBool_Check(channel.ptr())) {
    const long long index = channel.cast<long long>();
    if (index >= 0 && index < 3) which = static_cast<std::size_t>(index);
  } else {
    throw py::type_error("channel must be 'R', 'G', 'B' or 0, 1, 2, not " + TypeName(channel));
  }
  if (which == 3)
    throw py::value_error("channel must be 'R', 'G', 'B' or 0, 1, 2, not " +
                          std::string(py::repr(channel)));
  return LongDouble(
      RunMeasures({engine::MeasureIndex(kNames[which])}, first, second, BorderArgument(border))
          .at(0));
}

py::array_t<double> DeltaEMap(const py::object& first, const py::object& second,
                              const py::object& kind) {
  const std::string text = Bytes(kind, "kind");
  if (text != "de2000" && text != "de76" && text != "window")
    throw py::value_error("kind must be 'de2000', 'de76' or 'window', not '" + text + "'");
  TImage shape = ImageArgument<std::uint8_t>(first, "original", 3, "uint8");
  const auto [original, recovered] = PicturePair(first, second, PixelBytes(shape, sizeof(double)));
  py::array_t<double> map(std::vector<py::ssize_t>{original.height, original.width});
  double* out = map.mutable_data();
  {
    py::gil_scoped_release release;
    engine::DeltaEMap(text, original.Data<std::uint8_t>(), recovered.Data<std::uint8_t>(),
                      original.height, original.width, out);
  }
  return map;
}

py::str FloatToStr(const py::object& value, const py::object& separator) {
  const long double number = NumberArgument(value, "value");
  const std::string text = Bytes(separator, "separator");
  if (text.empty()) throw py::value_error("separator must not be empty");
  return Text(engine::FloatText(number, text));
}

void SaveBmp(const py::object& value, const py::object& path) {
  TImage rgb = ImageArgument<std::uint8_t>(value, "rgb", 3, "uint8");
  const std::string file = PathArgument(path);
  EnsureFits(rgb.CopyBytes(), rgb);
  MakeReadable(rgb);
  py::gil_scoped_release release;
  engine::SaveBmp(rgb.Data<std::uint8_t>(), rgb.height, rgb.width, file);
}

void SavePng(const py::object& value, const py::object& path) {
  const bool grey =
      py::isinstance<py::array>(value) && py::reinterpret_borrow<py::array>(value).ndim() == 2;
  TImage picture = grey ? ImageArgument<std::uint8_t>(value, "array", 0, "uint8")
                        : ImageArgument<std::uint8_t>(value, "array", 3, "uint8");
  const std::string file = PathArgument(path);
  EnsureFits(picture.CopyBytes(), picture);
  MakeReadable(picture);
  py::gil_scoped_release release;
  engine::SavePng(picture.Data<std::uint8_t>(), picture.height, picture.width, grey ? 1 : 3, file);
}

// The batch's rows of a picture: one dict, or with pairs chosen a list of one a pair.
py::object BatchRows(const std::string& file, const engine::TRunChoice& choice) {
  std::vector<engine::TBatchRow> rows;
  {
    py::gil_scoped_release release;
    rows = engine::ProcessPath(file, choice);
  }
  const engine::TCells columns = engine::ColumnNames(choice);
  py::list dicts;
  for (const engine::TBatchRow& result : rows) {
    py::dict row = RowDict(columns, result.cells, result.width, result.height, true);
    row["values"] = ValuesTuple(result.values);
    row["failed"] = py::bool_(result.failed);
    py::list warnings;
    for (const std::string& warning : result.warnings)
      warnings.append(Text(warning));
    row["warnings"] = warnings;
    dicts.append(row);
  }
  if (choice.pairs.empty()) return dicts[0];
  return dicts;
}

py::object Process(const py::object& path, const py::object& pairs, const py::object& measures,
                   const py::object& border) {
  const engine::TRunChoice choice = ChoiceArgument(pairs, measures, border);
  return BatchRows(PathArgument(path), choice);
}

py::dict MeanRow(const py::iterable& rows, const py::object& pairs, const py::object& measures,
                 const py::object& border, std::size_t pair) {
  const engine::TRunChoice choice = ChoiceArgument(pairs, measures, border);
  const std::size_t count = engine::ChosenMeasures(choice).size();
  std::vector<engine::TRowForMean> for_mean;
  for (const py::handle row : rows) {
    engine::TRowForMean entry;
    entry.width = SizeCell(row, "width");
    entry.height = SizeCell(row, "height");
    const py::sequence values = row["values"].cast<py::sequence>();
    if (values.size() != count)
      throw py::value_error("a row must have " + std::to_string(count) + " values, not " +
                            std::to_string(values.size()));
    for (std::size_t i = 0; i < count; ++i) {
      entry.values.push_back(values[i].is_none()
                                 ? std::nullopt
                                 : std::optional<long double>(NumberArgument(values[i], "value")));
    }
    for_mean.push_back(entry);
  }
  const engine::TMeanRow mean = engine::MeanOf(for_mean, choice, pair);
  py::dict row = RowDict(engine::ColumnNames(choice), mean.cells, {}, {}, false);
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

py::tuple Columns(const engine::TRunChoice& choice) {
  const engine::TCells columns = engine::ColumnNames(choice);
  py::tuple names(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c)
    names[c] = Text(columns[c]);
  return names;
}

py::bytes AsBytes(const std::string& text) {
  return py::bytes(text);
}

// The batch's CSV or JSON text of a run's rows, as bytes.
class TRowText {
 public:
  TRowText(const std::string& format, engine::TRunChoice choice)
      : choice_(std::move(choice)),
        columns_(engine::ColumnNames(choice_)),
        writer_(format, choice_) {}
  py::bytes Begin() { return AsBytes(writer_.Begin()); }
  // A row, with the decoder's warnings when it carries them.
  py::bytes Picture(const py::handle& row) {
    std::vector<std::string> warnings;
    if (row.contains("warnings"))
      for (const py::handle warning : row["warnings"])
        warnings.push_back(Bytes(warning, "warning"));
    return AsBytes(writer_.Picture(CellsArgument(columns_, row), warnings));
  }
  // The mean row, or a list of them, one a pair, each with the counts of values its means left
  // out by column when it carries them ("mean_left_out").
  py::bytes End(const py::handle& means) {
    std::vector<py::handle> listed;
    if (py::isinstance<py::dict>(means)) {
      listed.push_back(means);
    } else {
      for (const py::handle mean : py::reinterpret_borrow<py::iterable>(means))
        listed.push_back(mean);
    }
    std::vector<engine::TCells> rows;
    std::vector<std::vector<std::pair<std::string, std::size_t>>> left_out;
    const std::vector<engine::TMeasureName> table = engine::MeasureNames();
    for (const py::handle mean : listed) {
      rows.push_back(CellsArgument(columns_, mean));
      if (!mean.contains("mean_left_out")) continue;
      const py::dict counts = mean["mean_left_out"].cast<py::dict>();
      auto& counted = left_out.emplace_back();
      for (const std::size_t i : engine::ChosenMeasures(choice_))
        counted.emplace_back(table[i].caption, counts[Text(table[i].caption)].cast<std::size_t>());
    }
    if (left_out.size() != rows.size()) left_out.clear();  // said of every mean row or of none
    return AsBytes(writer_.End(rows, left_out));
  }

 private:
  engine::TRunChoice choice_;
  engine::TCells columns_;
  engine::TTextWriter writer_;
};

}  // namespace

PYBIND11_MODULE(_core, m) {
  py::options options;
  options.disable_function_signatures();  // each docstring begins with its own
  m.doc() = "The compiled core of mosaiclab; import mosaiclab, which re-exports it.";
  m.attr("__version__") = MOSAICLAB_VERSION;  // the project's version, from its CMake project

  if (py::dtype::of<long double>().itemsize() != sizeof(long double))
    throw std::runtime_error("numpy.longdouble is not this compiler's long double");

  error_type = PyErr_NewExceptionWithDoc(
      "mosaiclab.Error",
      "An error of the window: a file that cannot be read or written, a picture that cannot be "
      "decoded, a floating-point fault of a measure. str() is the error box's text, followed by "
      "the reason behind it when the error carries one.",
      PyExc_RuntimeError, nullptr);
  if (error_type == nullptr) throw py::error_already_set();
  m.add_object("Error", py::handle(error_type));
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

Decodes a picture file as mosaiclab-batch reads it: the reader follows the name's extension in
any letter case (.png PNG, .tif and .tiff TIFF, .ppm, .pgm and .pnm PPM/PGM, .bmp BMP, every
other name JPEG), so a BMP or JPEG file gives the pixels of the window's Load File.

path: str, bytes or os.PathLike, not empty; opened by its full path.
Returns an H x W x 3 uint8 array, R, G, B.
Raises mosaiclab.Error with the error box's text ("Cannot open file /full/path.",
"JPEG error #52.", "Bitmap image is not valid.", ...), ValueError for a path that is empty
or holds a NUL byte.)");

  m.def("patterns", &Patterns,
        R"(patterns() -> list

The named colour-filter patterns: stripe (the window's: G everywhere, R on odd columns, B on
even ones), the Bayer tiles rggb, bggr, grbg, gbrg (read row by row from the top-left pixel:
rggb is R at (0, 0); some libraries name the same tile from (1, 1), so that this rggb is their
"BG"), quad and xtrans. Every function that takes a pattern also takes a tile written as its
rows separated by '/' ("RG/GB" is rggb), in any letter case.)");

  m.def("methods", &MethodsDict,
        R"(methods() -> dict

The reconstruction methods: {name: {"summary": str, "takes": str, "patterns": tuple}}, the
patterns being the named ones the method takes (bilinear takes every written tile too).)");

  m.def("cfa_mask", &CfaMask, py::arg("pattern"), py::arg("height"), py::arg("width"),
        R"(cfa_mask(pattern, height, width) -> numpy.ndarray

Which of R, G, B the pattern keeps at each pixel: an H x W x 3 bool array (the stripe
pattern keeps two at every pixel, every other pattern one).
Raises ValueError for a text that names no pattern (saying the rule it breaks).)");

  m.def("mosaic", &Mosaic, py::arg("rgb"), py::arg("pattern") = py::str("stripe"),
        R"(mosaic(rgb, pattern="stripe") -> numpy.ndarray

Samples a picture into the pattern's mosaic.

rgb: H x W x 3 uint8 array, R, G, B.
pattern: a name of patterns() or a written tile ("RG/GB").
Returns for the stripe pattern an H x W x 2 int32 array of the samples (G, C): every pixel
keeps its green, and its red on odd columns, its blue on even ones. For every other pattern
an H x W uint8 array, the one sample the pattern keeps at each pixel (the layout of a camera's
raw data).
Raises ValueError for a text that names no pattern.)");

  m.def("mosaic_view", &MosaicView, py::arg("cfa"), py::arg("pattern") = py::str("stripe"),
        R"(mosaic_view(cfa, pattern="stripe") -> numpy.ndarray

The false-colour view the window shows after mosaic: for the stripe pattern even columns
(0, G, C), odd columns (C, G, 0), the low 8 bits of each sample; for every other pattern each
sample in its own channel, the other two 0.

cfa: the pattern's mosaic, as mosaic() returns it.
Returns an H x W x 3 uint8 array, R, G, B.)");

  m.def("demosaic", &Demosaic, py::arg("cfa"), py::arg("method") = py::none(),
        py::arg("pattern") = py::str("stripe"),
        R"(demosaic(cfa, method=None, pattern="stripe") -> numpy.ndarray

Reconstructs the full-colour picture from its mosaic with a method of methods(), clamped to
0..255: by default gradient-weighted colour-difference interpolation on the stripe pattern
(the picture the window shows after Demosaic), bilinear on every other pattern.

cfa: the pattern's mosaic: H x W x 2 int32 samples (G, C), each in 0..255, for the stripe
pattern; H x W uint8 for every other (a user's own raw-like Bayer array among them). Read in
place when C-contiguous.
method: a name of methods(), in any letter case, or None for the pattern's default.
pattern: a name of patterns() or a written tile.
Returns an H x W x 3 uint8 array, R, G, B.
Raises ValueError for a pattern or method the batch refuses (a method that does not take the
pattern), a picture too small for the method ("bilinear: a 1 × 1 picture is too small for
pattern rggb") and a stripe sample outside 0..255.)");

  // A function for each measure of the table, named and described by it.
  static std::vector<std::string> measure_docs;
  const std::vector<engine::TMeasureName> names = engine::MeasureNames();
  for (const engine::TMeasureName& name : names) {
    if (name.window) {
      measure_docs.push_back(name.python_name + "(original, recovered) -> numpy.longdouble\n\n" +
                             name.description + R"(

original, recovered: H x W x 3 uint8 arrays of one shape, R, G, B (the loaded picture and
its reconstruction), read in place a few rows at a time. The window's measures skip a border
three pixels wide.
Returns the extended value itself; float_to_str() gives the window's text of it.
Raises mosaiclab.Error("Invalid floating point operation. ...") when nothing is left to
measure (a picture of 6 pixels or fewer a side), the reason after the window's text.)");
    } else {
      measure_docs.push_back(name.python_name +
                             "(original, recovered, border=3) -> numpy.longdouble\n\n" +
                             name.description + R"(

original, recovered: H x W x 3 uint8 arrays of one shape, R, G, B, read in place.
border: the pixels left out on every side (0 measures every pixel).
Returns the value as mosaiclab-batch computes its column; float_to_str() gives its text.
Raises mosaiclab.Error("Invalid floating point operation. ...") for a picture too small for
the border (and SSIM's window), the reason after the window's text.)");
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].window) {
      m.def(
          names[i].python_name.c_str(),
          [i](const py::object& original, const py::object& recovered) {
            return LongDouble(RunMeasures({i}, original, recovered, 3).at(0));
          },
          py::arg("original"), py::arg("recovered"), measure_docs[i].c_str());
    } else {
      m.def(
          names[i].python_name.c_str(),
          [i](const py::object& original, const py::object& recovered, const py::object& border) {
            return LongDouble(RunMeasures({i}, original, recovered, BorderArgument(border)).at(0));
          },
          py::arg("original"), py::arg("recovered"), py::arg("border") = 3,
          measure_docs[i].c_str());
    }
  }

  m.def("psnr_channel", &PsnrChannel, py::arg("original"), py::arg("recovered"), py::arg("channel"),
        py::arg("border") = 3,
        R"(psnr_channel(original, recovered, channel, border=3) -> numpy.longdouble

The PSNR of one channel inside the border, as the batch's PSNR_R, PSNR_G and PSNR_B: the
squared differences summed exactly, the MSE in double, 1000000000 when it is 0.

channel: 'R', 'G', 'B' (any letter case) or the index 0, 1, 2 of the arrays' last axis.)");

  static const std::string measures_doc = [] {
    std::string listed;
    for (const engine::TMeasureName& name : engine::MeasureNames())
      listed += (listed.empty() ? "" : ", ") + name.python_name;
    return R"(measures(original, recovered, names=None, border=3) -> dict

Any set of the measures in one pass over the rows of both arrays (read in place, a few rows at
a time; the measures the batch runs in its last stage on a second thread): {name: value}, the
values numpy.longdouble, bit for bit those of the functions of the same names.

names: None (the window's six), "all", "default", a comma-separated str or a sequence of str,
each a name or the batch's column of one: )" +
           listed + R"(.
border: of the measures that take one; the window's six keep their border of 3.
Raises mosaiclab.Error of the first measure (in the order given) that failed, ValueError for
an unknown name.)";
  }();
  m.def("measures", &MeasuresDict, py::arg("original"), py::arg("recovered"),
        py::arg("names") = py::none(), py::arg("border") = 3, measures_doc.c_str());

  m.def("delta_e_map", &DeltaEMap, py::arg("original"), py::arg("recovered"),
        py::arg("kind") = py::str("de2000"),
        R"(delta_e_map(original, recovered, kind="de2000") -> numpy.ndarray

The Delta E of every pixel, an H x W float64 array: "de2000" (CIEDE2000) and "de76" (CIE76)
on sRGB-decoded Lab, the per-pixel values of the DE2000 and DE76 measures; "window" the heat
map's, on the window's CIELab (8-bit values taken as linear light). No border is left out.)");

  m.def("float_to_str", &FloatToStr, py::arg("value"), py::arg("separator") = py::str("."),
        R"(float_to_str(value, separator=".") -> str

The window's text of a value: 15 significant digits of the exact binary value, ties away
from zero; fixed notation for decimal exponents -3..15, otherwise d.dddE[-]x; "NAN", "INF",
"-INF".

value: numpy.longdouble (read by its bytes, never through a double), float or int (beyond
63 bits rounded once to nearest, ties to even).
separator: the decimal separator, a non-empty str.)");

  m.def("save_bmp", &SaveBmp, py::arg("rgb"), py::arg("path"),
        R"(save_bmp(rgb, path) -> None

Writes a picture as the window's Save File writes the picture on view: an uncompressed
24-bit BMP, bottom row first, whatever the name; an empty file for a 0 x 0 picture. The rows
are streamed into a temporary file beside the target, which takes the name once whole.

rgb: H x W x 3 uint8 array, R, G, B.
path: str, bytes or os.PathLike, not empty; created by its full path, replacing any file
there.
Raises mosaiclab.Error("Cannot create file /full/path.") or ("Stream write error."),
ValueError for a path that is empty or holds a NUL byte.)");

  m.def("save_png", &SavePng, py::arg("array"), py::arg("path"),
        R"(save_png(array, path) -> None

Writes a picture as a PNG file through the batch's streamed row writer (the file takes its
name once whole): H x W uint8 as 8-bit grey (a single-sample mosaic as it is), H x W x 3
uint8 as RGB.

path: str, bytes or os.PathLike, not empty; created by its full path.
Raises mosaiclab.Error("Cannot create file /full/path.") or a write error.)");

  static const std::string process_doc = [] {
    std::string columns;
    for (const std::string& name : engine::ColumnNames(engine::TRunChoice{}))
      columns += (columns.empty() ? "\"" : ", \"") + name + "\"";
    return R"(process(path, pairs=None, measures=None, border=3) -> dict or list

One picture through the batch's whole run: load, then for each (pattern, method) pair the
mosaic, the reconstruction and the measures.
Never raises for a failure of the picture; ValueError for a path that is empty or holds a
NUL byte, and for pairs or measures the batch refuses.

pairs: None (the window's pair, stripe:gradient), or PATTERN:METHOD pairs as a
comma-separated str or a sequence of str, as mosaiclab-batch --compare takes them.
measures: None (the window's six), "all", "default", or names as measures() takes them.
border: of the measures that take one.

Returns the batch's row, or with pairs a list of one a pair in their order: the cells by
column name ()" +
           columns + R"(; with pairs "cfa" and "method" after "file"), each the text mosaiclab-batch
prints ("" when empty) except "width" and "height", ints (None when the picture was not
decoded); plus "values", the measures as numpy.longdouble beside their texts (None when one
failed), "failed", whether any step failed, and "warnings", what the decoder warned of (a
truncated JPEG completed with grey rows), each in its own words. to_float() makes a row ready for json.dumps.)";
  }();
  m.def("process", &Process, py::arg("path"), py::arg("pairs") = py::none(),
        py::arg("measures") = py::none(), py::arg("border") = 3, process_doc.c_str());

  m.def(
      "_batch_row",
      [](const py::object& path, const py::object& pairs, const py::object& measures,
         const py::object& border) {
        return BatchRows(BatchPathArgument(path, "path"), ChoiceArgument(pairs, measures, border));
      },
      py::arg("path"), py::arg("pairs") = py::none(), py::arg("measures") = py::none(),
      py::arg("border") = 3,
      "_batch_row(path, pairs=None, measures=None, border=3) -> dict or list\n\nprocess() of a "
      "PATH as the batch takes it (an empty one fails in its row).");
  m.def("_mean_row", &MeanRow, py::arg("rows"), py::arg("pairs") = py::none(),
        py::arg("measures") = py::none(), py::arg("border") = 3, py::arg("pair") = 0,
        "_mean_row(rows, pairs=None, measures=None, border=3, pair=0) -> dict\n\nThe batch's "
        "mean row of pair `pair` of rows as process() returns them for that pair.");
  m.def("_expand_inputs", &ExpandInputs, py::arg("paths"),
        "_expand_inputs(paths) -> list\n\nThe batch's pictures for its PATH arguments.");
  m.def(
      "_full_path",
      [](const py::object& path) {
        return Text(engine::FullPathOf(BatchPathArgument(path, "path")));
      },
      py::arg("path"), "_full_path(path) -> str\n\nThe full path the batch opens a picture by.");
  m.attr("_columns") = Columns(engine::TRunChoice{});
  m.def(
      "_pair_of",
      [](const py::object& pattern, const py::object& method) {
        const std::string pattern_text =
            pattern.is_none() ? std::string("stripe") : Bytes(pattern, "pattern");
        const std::string method_text = method.is_none() ? std::string() : Bytes(method, "method");
        return Text(engine::PairName(pattern_text, method_text));
      },
      py::arg("pattern") = py::none(), py::arg("method") = py::none(),
      "_pair_of(pattern=None, method=None) -> str\n\nPATTERN:METHOD of the pair the batch's "
      "--cfa and --method choose.");
  m.def(
      "_pairs_of",
      [](const py::object& pairs) {
        py::list names;
        for (const auto& [cfa, method] :
             engine::ChosenPairs(ChoiceArgument(pairs, py::none(), py::int_(3))))
          names.append(py::make_tuple(Text(cfa), Text(method)));
        return names;
      },
      py::arg("pairs") = py::none(),
      "_pairs_of(pairs=None) -> list\n\nThe (cfa, method) names of a run's pairs.");
  m.def(
      "_columns_of",
      [](const py::object& pairs, const py::object& measures, const py::object& border) {
        return Columns(ChoiceArgument(pairs, measures, border));
      },
      py::arg("pairs") = py::none(), py::arg("measures") = py::none(), py::arg("border") = 3,
      "_columns_of(pairs=None, measures=None, border=3) -> tuple\n\nThe batch's columns of a "
      "run.");

  py::class_<TRowText>(m, "_TextWriter", "The batch's CSV or JSON text, piece by piece, as bytes.")
      .def(py::init([](const std::string& format, const py::object& pairs,
                       const py::object& measures, const py::object& border) {
             return std::make_unique<TRowText>(format, ChoiceArgument(pairs, measures, border));
           }),
           py::arg("format"), py::arg("pairs") = py::none(), py::arg("measures") = py::none(),
           py::arg("border") = 3)
      .def("begin", &TRowText::Begin)
      .def("picture", &TRowText::Picture)
      .def("end", &TRowText::End);
}
