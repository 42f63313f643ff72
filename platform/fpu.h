// Floating-point faults as errors of the running command: an invalid operation, a division of a
// non-zero number by zero, or an overflow raise EInvalidOp, EZeroDivide or EOverflow; underflow,
// denormal operands and inexact results pass silently. The flags belong to each thread; the
// command layer's fault guard is the one user of these functions (kernels never touch them).
#pragma once

// The three faults as a set of bits (any combination of FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW).
using TFloatingPointFaults = int;

// Clears the sticky flags of the three faults of the calling thread (x87 and SSE alike).
void ClearFloatingPointFaults();

// The faults flagged in the calling thread since its last clear; clears them.
TFloatingPointFaults TakeFloatingPointFaults();

// Raises the error of the first fault of the set (invalid operation first, then division by
// zero, then overflow); does nothing for an empty set.
void RaiseFloatingPointFault(TFloatingPointFaults faults);

// TakeFloatingPointFaults, then RaiseFloatingPointFault of what it took.
void CheckFloatingPointFaults();
