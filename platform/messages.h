// Texts of the boxes the user sees.
#pragma once

#include <string>

// The error box's text: the message, with "." appended when it is not empty and its last
// character's code is greater than that of ".".
std::string ErrorBoxText(const std::string& message);

// The application title from the program file's path: the name without its directory and
// without everything from its first ".", the first character kept, the others in lower case.
std::string ApplicationTitleFromPath(const std::string& program_path);
