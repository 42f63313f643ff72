// Whole-file reading for the decoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file's bytes; EFOpenError ("Cannot open file %s", full path) when it cannot be opened,
// EReadError when reading fails part way.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
