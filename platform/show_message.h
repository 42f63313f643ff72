// The message box: modal, titled with the application title, no icon, one OK button.
#pragma once

#include <string>

void ShowMessage(const std::string& text);
