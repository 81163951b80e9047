#!/usr/bin/env bash
# Runs a command on an X server of its own whose one screen has the given size, with Mesa's
# software OpenGL: on_screen.sh WIDTHxHEIGHT command [arguments...]. tools/test.sh runs the test
# suites so; a QApplication stays on the display it started on, so a test of another screen size
# runs its program through it once more. The server picks a free display itself (-displayfd):
# xvfb-run -a can hand two runs started together on this shared machine the same display, and one
# then loses its server midway.
set -euo pipefail
size=$1
shift
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
: >"$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
status=0
DISPLAY=":$(head -n1 "$work/display")" LIBGL_ALWAYS_SOFTWARE=1 XDG_RUNTIME_DIR="$work/runtime" "$@" || status=$?
exit "$status"
