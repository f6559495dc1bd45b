#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config clang-format
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
  libjsoncpp-dev libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth imagemagick fonts-noto-core fonts-noto-cjk
  dbus-daemon trayer xdotool libx11-dev libxi-dev libxtst-dev
  libasound2-dev scdoc
  # The focused window on Wayland: the client library and wayland-scanner; the tests run a
  # headless sway with foot terminals as windows.
  libwayland-dev sway foot
  clang libclang-rt-14-dev  # the fuzz targets (libFuzzer)
  qemu-system-x86 udev cpio # the kernel lane: scripts/kernel-lane.sh
  # the Debian package and its test (scripts/package.sh, scripts/package-test.sh)
  dpkg-dev file debootstrap lintian desktop-file-utils appstream
  libpulse-dev libkissfft-dev pulseaudio pulseaudio-utils
  pipewire pipewire-pulse wireplumber # music: the capture tests run against PipeWire as well
)
# The lighting SDK's end-to-end test runs the npm client on Node.js; a machine's own Node.js is kept.
command -v npm >/dev/null 2>&1 || PKGS+=(nodejs npm)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
