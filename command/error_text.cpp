#include "command/error_text.h"

#include <new>

#include "platform/errors.h"
#include "platform/messages.h"

std::string ErrorBoxTextOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return ErrorBoxText(e.Message());
  } catch (const std::bad_alloc&) {
    return ErrorBoxText(EOutOfMemory().Message());
  } catch (...) {
    return "";  // not one of the platform's errors: the error box shows an empty message
  }
}

std::string ErrorTextWithReasonOf(const std::exception_ptr& error) {
  std::string text = ErrorBoxTextOf(error);
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    if (!e.Reason().empty()) text += (text.empty() ? "" : " ") + e.Reason();
  } catch (...) {
  }
  return text;
}
