#!/usr/bin/env bash
# Installs what is missing, builds Orvex with its tests and runs every test; then builds the unit,
# GL and Xvfb tests with AddressSanitizer and UndefinedBehaviorSanitizer, and the tests that start
# threads (label "threads") with ThreadSanitizer, and runs them again.
#
# A skipped test fails the run unless tests/support/allowed-skips.txt names it with its reason;
# ORVEX_ALLOWED_SKIPS points at another machine's list. Build folders: ORVEX_BUILD_DIR,
# ORVEX_ASAN_BUILD_DIR, ORVEX_TSAN_BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
allowed="${ORVEX_ALLOWED_SKIPS:-$root/tests/support/allowed-skips.txt}"
"$root/scripts/install-deps.sh"

# run_tests <build folder> [ctest arguments]: runs the tests, then fails on an undeclared skip.
run_tests() {
  local dir=$1
  shift
  local status=0
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900 --output-junit "$dir/ctest-junit.xml" "$@" ||
    status=$?
  python3 "$root/tests/support/check-skips.py" --junit "$dir/ctest-junit.xml" --allowed "$allowed" || status=1
  return "$status"
}

build="${ORVEX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
run_tests "$build"

asan="${ORVEX_ASAN_BUILD_DIR:-$root/build-asan}"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON >/dev/null
cmake --build "$asan" -j "$jobs" --target orvex_unit_tests orvex_gl_tests
run_tests "$asan" -L '^(unit|gl|xvfb)$'

tsan="${ORVEX_TSAN_BUILD_DIR:-$root/build-tsan}"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_TSAN=ON >/dev/null
cmake --build "$tsan" -j "$jobs" --target orvex_thread_tests
run_tests "$tsan" -L '^threads$'
