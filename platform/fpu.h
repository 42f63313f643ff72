// Floating-point faults as errors of the running command: an invalid operation, a division of a
// non-zero number by zero, or an overflow raise EInvalidOp, EZeroDivide or EOverflow; underflow,
// denormal operands and inexact results pass silently.
#pragma once

// Clears the sticky flags of the three faults (x87 and SSE alike).
void ClearFloatingPointFaults();

// Raises the error of the first fault flagged since the last clear (invalid operation first,
// then division by zero, then overflow), clearing the flags; does nothing when none is flagged.
void CheckFloatingPointFaults();
