// A command's floating-point faults become its error: the flags are cleared before the work and
// checked after it, so an invalid operation, a division by zero or an overflow inside raises
// EInvalidOp, EZeroDivide or EOverflow.
#pragma once

#include <utility>

#include "platform/fpu.h"

template <class TWork>
decltype(auto) WithFloatingPointFaults(TWork&& work) {
  ClearFloatingPointFaults();
  if constexpr (std::is_void_v<decltype(work())>) {
    std::forward<TWork>(work)();
    CheckFloatingPointFaults();
  } else {
    auto result = std::forward<TWork>(work)();
    CheckFloatingPointFaults();
    return result;
  }
}
