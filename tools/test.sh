#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. an optimised build with all tests and benchmarks compiled; every suite runs inside Xvfb with
#      Mesa's software OpenGL, the GUI suites need it, the rendering tests after all others,
#   2. a build under AddressSanitizer and UndefinedBehaviorSanitizer (halt on the first error):
#      the core suites with leak detection, then the GUI suites' tests that do not render
#      (label gui excluded) inside the same kind of Xvfb without leak detection, since Qt and
#      the X libraries keep what they allocate until exit; the main window's life from start
#      to exit runs once more among them with leak detection (tests/CMakeLists.txt).
# KRV_JOBS sets the number of parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

jobs=${KRV_JOBS:-$(nproc)}
export LC_ALL=C.UTF-8
# A private runtime folder of our own keeps Qt quiet and other runs' sockets apart.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
cleanup() {
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

# Runs a command inside a virtual X server (1280x1024, 24 bits) with Mesa's software OpenGL; the
# server picks a free display itself (tests/gui_support/on_screen.sh, which the tests of other
# screen sizes use too).
in_xvfb() {
  bash tests/gui_support/on_screen.sh 1280x1024 "$@"
}

# Both builds keep line tables only (-g1): enough for the backtraces of a crash and for the
# sanitizers' reports, and it spares the variable tracking that full debug information costs
# every file. A developer's own build directories keep full debug information.
echo "=== optimised build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build/release -j "$jobs"
# A failed test runs once more (--repeat until-pass:2): now and then, under heavy load, the virtual
# X server refuses a new client ("could not connect to display") and that test program aborts
# before its first line. A test that fails every time still fails the run.
# The rendering tests (label gui) run after the others, one at a time: they compare what the screen
# shows with what their windows draw, and a window that another test opened beside them could
# cover theirs.
in_xvfb ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2 \
  -LE '^gui$'
in_xvfb ctest --test-dir build/release --output-on-failure --timeout 600 --repeat until-pass:2 -L '^gui$'

echo "=== sanitizer build (ASan + UBSan)"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRV_SANITIZE=ON -DKRV_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" >/dev/null
cmake --build build/sanitize -j "$jobs"
# intercept_tls_get_addr=0: this compiler's LeakSanitizer misreads the dynamic TLS blocks of a library
# loaded at run time (OpenCV's image codecs) under Debian 12's C library and its tracer then crashes
# at exit ("DTLS ... Tracer caught signal 11"), depending only on where things happen to lie.
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" --timeout 1200 -L '^(tyxcore|krvdata|krvcell)$'
ASAN_OPTIONS=halt_on_error=1:detect_leaks=0:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  in_xvfb ctest --test-dir build/sanitize --output-on-failure -j "$jobs" --timeout 1200 --repeat until-pass:2 \
    -L '^(shell|viewers|analysis)$' -LE '^gui$'
