#!/usr/bin/env bash
# The peer programs the benchmarks compare with, from Debian; not needed to build or test.
set -euo pipefail
cd "$(dirname "$0")/.."
PACKAGES=(
  espeak-ng   # the command-line voice that bench/startup times speaking the ready prompt
)
tools/apt-install.sh "${PACKAGES[@]}"
