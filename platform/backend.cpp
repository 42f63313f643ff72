#include "platform/backend.h"

#include "platform/headless/headless_backend.h"

namespace {
TBackend* installed = nullptr;
}  // namespace

TBackend& CurrentBackend() {
  if (installed != nullptr) return *installed;
  // Never destroyed: forms may outlive every other static object.
  static THeadlessBackend* built_in = new THeadlessBackend(THeadlessBackend::kNotInstalled);
  return *built_in;
}

void SetCurrentBackend(TBackend* backend) {
  installed = backend;
}
