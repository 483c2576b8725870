#!/usr/bin/env bash
# Installs what is missing, builds, lays the demo device root in ./demo-root and starts the
# program on the board simulator; vocamor is started again when it ends with 1 or 2 (the
# device's restarts) and not on 3 (switched off) or anything else.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
./build.sh --target device
ROOT="${VOCAMOR_ROOT:-$PWD/demo-root}"
tools/lay-device-root.sh "$ROOT"
echo "run.sh: demo device root laid in $ROOT"
while true; do
  code=0
  tools/vocamor-sim "$ROOT" || code=$?
  case "$code" in
    1|2) echo "run.sh: vocamor restarts (exit code $code)" ;;
    *) echo "run.sh: vocamor ended with $code"; exit "$code" ;;
  esac
done
