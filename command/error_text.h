// The text the error box shows for an error, for the front ends without a window (the batch's
// error column, Python's exceptions): the platform error's message with the box's full stop, the
// out-of-memory message for a failed allocation, and an empty text for anything else.
#pragma once

#include <exception>
#include <string>

std::string ErrorBoxTextOf(const std::exception_ptr& error);

// The same text followed by the error's reason, when it carries one ("Invalid floating point
// operation. A 4 × 4 picture has no measured region (7 × 7 at least)"): what the batch, the
// report and Python show.
std::string ErrorTextWithReasonOf(const std::exception_ptr& error);

// The reason the error carries (empty when none, or for anything but the platform's errors).
std::string ErrorReasonOf(const std::exception_ptr& error);

// An error's text followed by its reason, as ErrorTextWithReasonOf puts them together.
std::string WithReason(const std::string& text, const std::string& reason);
