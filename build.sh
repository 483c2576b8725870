#!/usr/bin/env bash
# Configures (once) and builds into ./build (or $VOCAMOR_BUILD_DIR): the whole tree, or only the
# targets named with --target (./run.sh builds `device` alone). Other arguments are passed to
# cmake at configure time, e.g. -DVOCAMOR_SANITIZE=address,undefined. VOCAMOR_JOBS limits the
# parallel compiles (default: one per core), for a machine shared with others.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR="${VOCAMOR_BUILD_DIR:-build}"
targets=()
configure=()
while [ $# -gt 0 ]; do
  case "$1" in
    --target) targets+=(--target "$2"); shift 2 ;;
    *) configure+=("$1"); shift ;;
  esac
done
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ ${#configure[@]} -gt 0 ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "${configure[@]}"
fi
cmake --build "$BUILD_DIR" --parallel "${VOCAMOR_JOBS:-$(nproc)}" "${targets[@]}"
