/*
 * Rethrows a captured exception to sort it by type, giving the error box's text or the platform
 * error's reason, and joins the two with one space.
 */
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

std::string ErrorReasonOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Reason();
  } catch (...) {
    return "";
  }
}

std::string WithReason(const std::string& text, const std::string& reason) {
  if (reason.empty()) return text;
  // An empty text gives the reason alone, without a leading space.
  return text + (text.empty() ? "" : " ") + reason;
}

std::string ErrorTextWithReasonOf(const std::exception_ptr& error) {
  return WithReason(ErrorBoxTextOf(error), ErrorReasonOf(error));
}
