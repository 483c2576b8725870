#!/usr/bin/env bash
# The peer programs the benchmarks compare with, from Debian; not needed to build or test.
set -euo pipefail
cd "$(dirname "$0")/.."
PACKAGES=(
  espeak-ng   # the command-line voice that bench/startup times speaking the ready prompt
  libxml2-utils   # xmllint, which bench/daisy_nav times parsing the same DAISY files as the conversion
)
tools/apt-install.sh "${PACKAGES[@]}"
