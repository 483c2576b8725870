#!/usr/bin/env bash
# Configures (once) and builds the whole tree with Ninja into ./build (or $VOCAMOR_BUILD_DIR).
# Extra arguments are passed to cmake at configure time, e.g. -DVOCAMOR_SANITIZE=address,undefined.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR="${VOCAMOR_BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
