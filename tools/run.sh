#!/usr/bin/env bash
# Builds KRV3D where needed and starts it.
#   - installs missing Debian packages (tools/install-deps.sh),
#   - configures the build folder KRV_BUILD_DIR (default build/release) only when it is new,
#   - builds the program,
#   - starts it from the folder run/ inside the build folder, whose log/ receives the log files.
# KRV_JOBS sets the number of parallel build jobs (default: all cores). Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=${KRV_BUILD_DIR:-build/release}
jobs=${KRV_JOBS:-$(nproc)}

if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "=== configuring $build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$jobs" --target KRV3D

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display: KRV3D is a desktop program and needs an X server (DISPLAY is not set)." >&2
  echo "run: start it from a desktop session, or under Xvfb: xvfb-run -a bash tools/run.sh" >&2
  exit 1
fi

program=$(cd "$build" && pwd)/bin/KRV3D
mkdir -p "$build/run/log"
cd "$build/run"
exec "$program" "$@"
