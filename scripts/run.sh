#!/usr/bin/env bash
# Runs mosaiclab: the desktop window when a display is available; otherwise the batch front end
# on the bundled sample pictures. Extra arguments go to mosaiclab-batch in the second case.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${PACKAGES[@]}"
BUILD="$ROOT/build"
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD/mosaiclab"
fi
echo "No display found: running mosaiclab-batch on the sample pictures in samples/."
exec "$BUILD/cli/mosaiclab-batch" --format table "$@" "$ROOT/samples"
