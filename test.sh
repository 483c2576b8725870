#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test on all cores (four at least).
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
./build.sh "$@"
cd "${VOCAMOR_BUILD_DIR:-build}"
# Most tests wait on the simulated board, timers and local servers rather than on the processor,
# so a machine with few cores still runs four at a time.
jobs="$(nproc)"
[ "$jobs" -ge 4 ] || jobs=4
ctest --output-on-failure --parallel "$jobs" --timeout 300
