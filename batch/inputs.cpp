/*
 * Turns the command-line paths into a run's picture list. Folder paths are walked, flat or
 * recursively, and filtered by the --ext list or by IsPictureName, while other paths pass through
 * unchanged. Each picture gets a save name from SaveName, prefixed by its subfolder below the
 * walked folder. ParseExtensions builds the filter in the lower-case, dotless form that Takes
 * compares against. CheckDistinctSaveNames then rejects two pictures that would share a save name.
 */
#include "batch/inputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "command/load_picture.h"
#include "command/picture_run.h"

namespace fs = std::filesystem;

namespace {

// Casts through unsigned char, so bytes above 0x7F never reach tolower as negative values.
std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// With an --ext list only the text after the last dot counts, lower cased, so "a.tar.BMP" gives
// "bmp". A name without a dot is never taken. A trailing dot gives an empty extension, which
// ParseExtensions never produces.
bool Takes(const TFolderWalk& walk, const std::string& name) {
  if (walk.extensions.empty()) return IsPictureName(name);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string extension = Lower(name.substr(dot + 1));
  return std::find(walk.extensions.begin(), walk.extensions.end(), extension) !=
         walk.extensions.end();
}

// The pictures of a folder as paths relative to it ("train/0001.bmp"), sorted; the files left
// out counted into `skipped`.
std::vector<std::string> FolderPictures(const std::string& folder, const TFolderWalk& walk,
                                        std::size_t& skipped) {
  std::vector<std::string> names;
  // Every read error of the walk becomes a TInputError naming the folder.
  const auto fail = [&](const std::error_code& error) {
    throw TInputError("cannot read folder " + folder + ": " + error.message());
  };
  std::error_code error;
  const fs::path root(folder);
  const auto take = [&](const fs::directory_entry& entry) {
    // Non-regular entries, and entries whose type cannot be read, return here without being
    // counted as skipped.
    std::error_code type_error;
    if (!entry.is_regular_file(type_error)) return;
    const std::string name = entry.path().filename().string();
    if (Takes(walk, name)) {
      // Relative to the walked root with '/' separators, so ExpandInputs can split off the
      // subfolder at the last '/'.
      names.push_back(entry.path().lexically_relative(root).generic_string());
    } else {
      ++skipped;
    }
  };
  if (walk.recursive) {
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    if (error) fail(error);
    // Advancing reports failures through `error` instead of throwing.
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (error) fail(error);
      take(*it);
    }
  } else {
    fs::directory_iterator it(root, error);
    if (error) fail(error);
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) fail(error);
      take(*it);
    }
  }
  // Plain byte order, independent of the order the directory lists entries in. For example,
  // "B.bmp" sorts before "a.bmp".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool IsPictureName(const std::string& name) {
  return IsReadablePictureName(name);
}

std::vector<std::string> ParseExtensions(const std::string& list) {
  std::vector<std::string> extensions;
  std::size_t start = 0;
  while (true) {
    // find gives npos after the last comma; min turns that into list.size(), so the last item ends
    // at the string's end.
    const std::size_t comma = std::min(list.find(',', start), list.size());
    std::string item = Lower(list.substr(start, comma - start));
    // Only one leading dot is removed, so "..bmp" keeps a dot and is rejected below. An empty
    // list, or a trailing comma as in "bmp,", yields an empty item and throws.
    if (!item.empty() && item[0] == '.') item.erase(0, 1);
    if (item.empty() || item.find_first_of("./") != std::string::npos)
      throw TInputError("--ext wants extensions separated by commas, such as bmp,jpg, not '" +
                        list + "'");
    // A repeat is dropped and keeps its first position: "bmp,.JPG,BMP" gives {"bmp", "jpg"}.
    if (std::find(extensions.begin(), extensions.end(), item) == extensions.end())
      extensions.push_back(item);
    if (comma == list.size()) break;
    start = comma + 1;
  }
  return extensions;
}

TRunInputs ExpandInputs(const std::vector<std::string>& paths, const TFolderWalk& walk) {
  TRunInputs inputs;
  for (const std::string& path : paths) {
    std::error_code error;
    // An empty, missing or unreadable path is not taken as a folder and goes through as a picture
    // unchanged.
    if (path.empty() || !fs::is_directory(path, error)) {
      inputs.pictures.push_back(path);
      inputs.save_names.push_back(SaveName(path));
      continue;
    }
    // `skipped` accumulates over every folder of the run.
    const std::vector<std::string> inside = FolderPictures(path, walk, inputs.skipped);
    if (inside.empty())
      throw TInputError(path + ": no picture in the folder" +
                        (walk.recursive ? " or its subfolders" : "") +
                        (walk.extensions.empty() ? "" : " with the --ext extensions"));
    // The folder's path is kept as given, with one '/' added unless it already ends in one.
    const std::string prefix = path.back() == '/' ? path : path + "/";
    for (const std::string& relative : inside) {
      inputs.pictures.push_back(prefix + relative);
      // The subfolder part of the relative path, up to and including its last '/', is put before
      // SaveName of that relative path.
      const std::size_t slash = relative.find_last_of('/');
      inputs.save_names.push_back(
          (slash == std::string::npos ? "" : relative.substr(0, slash + 1)) + SaveName(relative));
    }
  }
  return inputs;
}

// Flat walk with IsPictureName's names; the save names and skipped count are discarded.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& paths) {
  return ExpandInputs(paths, TFolderWalk{}).pictures;
}

void CheckDistinctSaveNames(const TRunInputs& inputs) {
  // Maps each save name to the first picture that took it.
  std::map<std::string, std::string> first_with_name;
  for (std::size_t i = 0; i < inputs.pictures.size(); ++i) {
    // For a repeat, emplace leaves the earlier entry, so it->second names the earlier picture in
    // input order.
    const auto [it, fresh] = first_with_name.emplace(inputs.save_names[i], inputs.pictures[i]);
    if (!fresh)
      throw TInputError(it->second + " and " + inputs.pictures[i] + " would both be saved as " +
                        it->first +
                        ".*: give only one of them, or choose with --ext (for "
                        "example --ext bmp)");
  }
}

// Save names here are SaveName of each path as given, with no folder prefix.
void CheckDistinctSaveNames(const std::vector<std::string>& pictures) {
  TRunInputs inputs;
  inputs.pictures = pictures;
  for (const std::string& picture : pictures)
    inputs.save_names.push_back(SaveName(picture));
  CheckDistinctSaveNames(inputs);
}
