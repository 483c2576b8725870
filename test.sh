#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test on all cores (four at least).
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
./build.sh "$@"
longest="$PWD/cmake/longest_tests.txt"
cd "${VOCAMOR_BUILD_DIR:-build}"
# ctest starts the tests it knows to be long first, from the cost data it keeps of earlier runs.
# A fresh build has none, and the long end-to-end scenarios, defined last, would start last and
# make the suite's tail: seed the data from the tree's list of the longest tests ("name seconds"
# a line); ctest keeps the file up to date from then on.
costs=Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ] && [ -f "$longest" ]; then
  mkdir -p "$(dirname "$costs")"
  { awk '!/^#/ && NF == 2 { print $1, 1, $2 }' "$longest"; echo ---; } > "$costs"
fi
# Most tests wait on the simulated board, timers and local servers rather than on the processor:
# half as many again as there are cores, and four at a time on a machine with few.
jobs=$(( $(nproc) * 3 / 2 ))
[ "$jobs" -ge 4 ] || jobs=4
ctest --output-on-failure --parallel "$jobs" --timeout 300
