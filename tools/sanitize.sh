#!/usr/bin/env bash
# Builds everything with one sanitizer in a build folder of its own and runs every test there.
#   tools/sanitize.sh asan   # AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan
#   tools/sanitize.sh tsan   # ThreadSanitizer, in build-tsan
# A sanitizer report, a leak included, ends the process with a non-zero code, so it fails its
# test; tools/lsan.supp and tools/tsan.supp name the few reports that are not about this
# program. Extra arguments go to ctest (e.g. -R Bridge). VOCAMOR_JOBS limits the parallel
# compiles and tests (default: one per core), for a machine shared with others. A sanitizer
# build runs the tests' scaled clock 4 times slower and waits 4 times longer on it
# (platform/clock/slow_build.h); VOCAMOR_SLOW_BUILD=N sets another factor.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-}"
shift || true
case "$kind" in
  asan) sanitize=address,undefined ;;
  tsan) sanitize=thread ;;
  *) echo "usage: tools/sanitize.sh asan|tsan [ctest arguments]" >&2; exit 64 ;;
esac
export VOCAMOR_BUILD_DIR="build-$kind"
./deps.sh
./build.sh -DVOCAMOR_SANITIZE="$sanitize"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=86:detect_leaks=1"
export LSAN_OPTIONS="exitcode=86:print_suppressions=0:suppressions=$PWD/tools/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86"
export TSAN_OPTIONS="halt_on_error=1:exitcode=86:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
cd "$VOCAMOR_BUILD_DIR"
ctest --output-on-failure --parallel "${VOCAMOR_JOBS:-$(nproc)}" --timeout 600 "$@"
