/*
 * Builds the texts shown to the user: an error message ending in a full stop, and an application
 * title taken from a program path.
 */
#include "platform/messages.h"

#include <cctype>

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string ApplicationTitleFromPath(const std::string& program_path) {
  const std::size_t slash = program_path.find_last_of('/');
  std::string name = slash == std::string::npos ? program_path : program_path.substr(slash + 1);
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  // Index 0 is left as it is, so "/opt/MyTool.v2" gives "Mytool".
  for (std::size_t i = 1; i < name.size(); ++i)
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  return name;
}
