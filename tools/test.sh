#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. an optimised build with all tests and benchmarks compiled,
#   2. a build of the core libraries and their tests under AddressSanitizer and
#      UndefinedBehaviorSanitizer (halt on the first error, leaks detected).
# GUI tests run under Xvfb from the same script once the program exists.
# KRV_JOBS sets the number of parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

jobs=${KRV_JOBS:-$(nproc)}
export LC_ALL=C.UTF-8
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

echo "=== optimised build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 600

echo "=== sanitizer build (ASan + UBSan)"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRV_SANITIZE=ON -DKRV_BUILD_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" --timeout 1200 -L '^(tyxcore|krvdata|krvcell)$'
