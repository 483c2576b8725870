#!/usr/bin/env bash
# Installs what is missing, builds, lays the demo device root in ./demo-root and starts the
# program on it.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
./build.sh
ROOT="${VOCAMOR_ROOT:-$PWD/demo-root}"
tools/lay-device-root.sh "$ROOT"
echo "run.sh: demo device root laid in $ROOT"
echo "run.sh: vocamor is not built yet; once it is, this starts vocamor-sim on that root."
