#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (default 60 s), seeded with
# the repository's fixtures and, when present, the shared corpora (BMP, JPEG, and the BMP suite's
# PNG and PPM renderings). A crash leaves its input in build-fuzz/artifacts/ and fails the run;
# turn it into a regression fixture.
#   tests/fuzz/run.sh [seconds]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_PER_TARGET=${1:-60}
BUILD="$ROOT/build-fuzz"
SHARED="$ROOT/../shared/images"

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOSAICLAB_FUZZ=ON -DMOSAICLAB_BUILD_GUI=OFF -DMOSAICLAB_BUILD_TESTS=OFF \
  -DMOSAICLAB_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

# seed_corpus DIR PATTERN...: copies matching fixtures and shared files into DIR.
seed_corpus() {
  local dir=$1
  shift
  mkdir -p "$dir"
  for pattern in "$@"; do
    find "$ROOT/tests/fixtures" "$SHARED" -type f -iname "$pattern" -size -400k 2>/dev/null |
      while read -r f; do cp -n "$f" "$dir/$(echo "$f" | md5sum | cut -c1-16)-$(basename "$f")"; done
  done
}

# seed_prefixed DIR BYTE PATTERN: the same with one leading byte (the load target's file type).
seed_prefixed() {
  local dir=$1 byte=$2 pattern=$3
  mkdir -p "$dir"
  find "$ROOT/tests/fixtures" "$SHARED" -type f -iname "$pattern" -size -400k 2>/dev/null |
    while read -r f; do
      { printf "\\x$byte"; cat "$f"; } >"$dir/$byte-$(echo "$f" | md5sum | cut -c1-16)"
    done
}

mkdir -p "$BUILD/artifacts"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
for target in "$BUILD"/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$BUILD/corpus/$name"
  case "$name" in
    bmp*) seed_corpus "$corpus" '*.bmp' ;;
    jpeg*) seed_corpus "$corpus" '*.jpg' '*.jpeg' ;;
    load*) seed_prefixed "$corpus" 00 '*.bmp'; seed_prefixed "$corpus" 01 '*.jpg' ;;
    png*) seed_corpus "$corpus" '*.png' ;;
    tiff*) seed_corpus "$corpus" '*.tif' '*.tiff' ;;
    pnm*) seed_corpus "$corpus" '*.ppm' '*.pgm' '*.pnm' ;;
    *) seed_corpus "$corpus" '*.bmp' '*.jpg' ;;
  esac
  echo "fuzzing $name for ${SECONDS_PER_TARGET}s"
  if ! "$target" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=3072 -timeout=20 \
      -max_len=409600 -artifact_prefix="$BUILD/artifacts/$name-" -print_final_stats=1 \
      "$corpus" >"$BUILD/$name.log" 2>&1; then
    echo "FAILED: $name (see $BUILD/$name.log)"; tail -n 40 "$BUILD/$name.log"; status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$BUILD/$name.log" | tail -n 2 || true
  fi
done
exit $status
