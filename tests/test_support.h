// Helpers shared by the tests: where the fixtures and the shared pictures are.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A small file committed under tests/fixtures.
inline std::string Fixture(const std::string& name) {
  return std::string(MOSAICLAB_FIXTURES) + "/" + name;
}

// A picture of the shared corpus, e.g. SharedImage("kodak/kodim01.bmp"); empty when absent.
inline std::string SharedImage(const std::string& relative) {
  std::filesystem::path p = std::filesystem::path(MOSAICLAB_SHARED_IMAGES) / relative;
  return std::filesystem::exists(p) ? p.string() : std::string();
}

}  // namespace testing_support

// Skips the running test when a shared picture or folder is absent.
#define REQUIRE_SHARED_IMAGE(var, relative)                         \
  const std::string var = ::testing_support::SharedImage(relative); \
  if (var.empty()) GTEST_SKIP() << "shared picture " << (relative) << " is absent"
