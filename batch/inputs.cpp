#include "batch/inputs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "command/load_picture.h"
#include "command/picture_run.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> FolderPictures(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) throw TInputError("cannot read folder " + folder + ": " + error.message());
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) throw TInputError("cannot read folder " + folder + ": " + error.message());
    const std::string name = it->path().filename().string();
    std::error_code type_error;
    if (IsPictureName(name) && it->is_regular_file(type_error)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  for (std::string& name : names)
    name = prefix + name;
  return names;
}

}  // namespace

bool IsPictureName(const std::string& name) {
  return IsReadablePictureName(name);
}

std::vector<std::string> ExpandInputs(const std::vector<std::string>& paths) {
  std::vector<std::string> pictures;
  for (const std::string& path : paths) {
    std::error_code error;
    if (!path.empty() && fs::is_directory(path, error)) {
      const std::vector<std::string> inside = FolderPictures(path);
      pictures.insert(pictures.end(), inside.begin(), inside.end());
    } else {
      pictures.push_back(path);
    }
  }
  return pictures;
}

void CheckDistinctSaveNames(const std::vector<std::string>& pictures) {
  std::map<std::string, std::string> first_with_name;
  for (const std::string& picture : pictures) {
    const auto [it, fresh] = first_with_name.emplace(SaveName(picture), picture);
    if (!fresh)
      throw TInputError("--save-dir: " + it->second + " and " + picture +
                        " would both be saved as " + it->first + ".*.bmp");
  }
}
