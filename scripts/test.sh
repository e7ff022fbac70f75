#!/usr/bin/env bash
# Installs what is missing, builds Orvex with its tests, runs every test, then builds the unit
# tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh"

build="${ORVEX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900

asan="${ORVEX_ASAN_BUILD_DIR:-$root/build-asan}"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON >/dev/null
cmake --build "$asan" -j "$jobs" --target orvex_unit_tests
ctest --test-dir "$asan" -j "$jobs" -L unit --output-on-failure --timeout 900
