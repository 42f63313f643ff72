/*
 * Passes the value to ShowMessage as FloatToStr text, with no rounding or unit added.
 */
#include "app/result_display.h"

#include "platform/float_to_str.h"
#include "platform/show_message.h"

void ShowResult(long double value) {
  ShowMessage(FloatToStr(value));
}
