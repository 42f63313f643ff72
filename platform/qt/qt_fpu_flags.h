// Qt's own floating-point work (layout, painting, dialogs) must not leave fault flags that a
// running command would then report as its own: each entry into Qt keeps the flags as they were.
#pragma once

#include <cfenv>

class TKeepFloatingPointFlags {
 public:
  TKeepFloatingPointFlags() { std::fegetexceptflag(&saved_, FE_ALL_EXCEPT); }
  ~TKeepFloatingPointFlags() { std::fesetexceptflag(&saved_, FE_ALL_EXCEPT); }
  TKeepFloatingPointFlags(const TKeepFloatingPointFlags&) = delete;
  TKeepFloatingPointFlags& operator=(const TKeepFloatingPointFlags&) = delete;

 private:
  std::fexcept_t saved_;
};
