#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test on all cores.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
./build.sh "$@"
cd "${VOCAMOR_BUILD_DIR:-build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
