#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running KRV3D need.
# Idempotent: asks apt only when a package is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  qtbase5-dev libcoin-dev libsoqt520-dev libopencv-dev libfftw3-dev gnuplot-nox
  libgtest-dev libgmock-dev libbenchmark-dev
  # localedef builds the German locale of the decimal-comma tests
  locales
  # independent readers of the MRC and HKL files the core writes
  python3 python3-mrcfile python3-cctbx
  xvfb xauth libgl1-mesa-dri mesa-utils libegl-dev libegl-mesa0 xdotool
  # the X protocol library, through which a window is marked as serving another one
  libxcb1-dev
  # Qt's own X connection (QX11Info), on which that mark is written
  libqt5x11extras5-dev
  # a window manager, and xprop to read what it is told, for the window-stacking test
  openbox x11-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run as root (or with sudo) to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
