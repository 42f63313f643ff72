// The text the error box shows for an error, for the front ends without a window (the batch's
// error column, Python's exceptions): the platform error's message with the box's full stop, the
// out-of-memory message for a failed allocation, and an empty text for anything else.
#pragma once

#include <exception>
#include <string>

std::string ErrorBoxTextOf(const std::exception_ptr& error);
