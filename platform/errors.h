// The platform's error objects: every failure the user can see is one of these exceptions,
// carrying the message the error box shows (the box adds the closing full stop).
#pragma once

#include <exception>
#include <string>

// Besides its message an error may carry the reason behind it, in a sentence of its own ("A 4 ×
// 4 picture has no measured region (7 × 7 at least)"): the window shows the message alone, the
// front ends without a window the message and then the reason.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message, std::string reason = "")
      : message_(std::move(message)), reason_(std::move(reason)) {}
  const std::string& Message() const noexcept { return message_; }
  const std::string& Reason() const noexcept { return reason_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::string reason_;
};

// Memory for a picture or a temporary could not be had (or would exceed physical memory).
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// Floating-point faults of a running command.
class EMathError : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidOp : public EMathError {
 public:
  explicit EInvalidOp(std::string reason = "")
      : EMathError("Invalid floating point operation", std::move(reason)) {}
};
class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};
class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};

// Files and streams.
class EFOpenError : public Exception {  // "Cannot open file %s"
 public:
  explicit EFOpenError(const std::string& path) : Exception("Cannot open file " + path) {}
};
class EFCreateError : public Exception {  // "Cannot create file %s"
 public:
  explicit EFCreateError(const std::string& path) : Exception("Cannot create file " + path) {}
};
class EReadError : public Exception {
 public:
  EReadError() : Exception("Stream read error") {}
};
class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
};

// Decoders.
class EInvalidGraphic : public Exception {
 public:
  explicit EInvalidGraphic(std::string reason = "")
      : Exception("Bitmap image is not valid", std::move(reason)) {}
};
// A picture the readers do not decode, its form named: "16-bit samples are not supported",
// "TIFF Photometric 5 (separated, CMYK) is not supported".
class EUnsupportedPicture : public Exception {
 public:
  using Exception::Exception;
};
// The PNG and TIFF libraries' own messages ("PNG error: IHDR: CRC error"), and what the PPM/PGM
// reader finds wrong with a file ("PNM error: the header has no height").
class EPngError : public Exception {
 public:
  explicit EPngError(const std::string& what) : Exception("PNG error: " + what) {}
};
class ETiffError : public Exception {
 public:
  explicit ETiffError(const std::string& what) : Exception("TIFF error: " + what) {}
};
class EPnmError : public Exception {
 public:
  explicit EPnmError(const std::string& what) : Exception("PNM error: " + what) {}
};
class EJPEG : public Exception {  // "JPEG error #%d"
 public:
  explicit EJPEG(int code, std::string reason = "")
      : Exception("JPEG error #" + std::to_string(code), std::move(reason)), code_(code) {}
  int Code() const noexcept { return code_; }

 private:
  int code_;
};
