#!/usr/bin/env bash
# Builds and runs the whole test suite; exits non-zero on any failure.
#   scripts/test.sh              Release build in build/, all tests (the Python module's pytest
#                                suite among them, as the ctest test python_module)
#   scripts/test.sh --sanitize   the same built with AddressSanitizer + UndefinedBehaviorSanitizer
#                                in build-asan/ (halt on error, leak detection on, asserts on)
#   scripts/test.sh --fuzz [S]   builds the libFuzzer targets with clang and runs each for S seconds
#                                (default 60), seeded with the fixtures and the shared corpora;
#                                asserts on there too
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Packages only the tests and the benchmarks use (run.sh never installs them): OpenCV, the
# independent peer the bilinear method is compared with (its tests and benchmarks are built only
# when it is there).
TEST_PACKAGES=(libopencv-dev)

mode=${1:-release}
case "$mode" in
  release|--release)
    ensure_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure_and_build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
    ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS" --timeout 600
    ;;
  --sanitize)
    ensure_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure_and_build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOSAICLAB_SANITIZE=ON \
      -DMOSAICLAB_BUILD_BENCH=OFF
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
    ctest --test-dir "$ROOT/build-asan" --output-on-failure -j "$JOBS" --timeout 1200
    ;;
  --fuzz)
    ensure_packages "${PACKAGES[@]}" clang libclang-rt-14-dev
    "$ROOT/tests/fuzz/run.sh" "${2:-60}"
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize | --fuzz [seconds]]" >&2
    exit 2
    ;;
esac
