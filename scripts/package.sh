#!/usr/bin/env bash
# package.sh [BUILD_DIR]: builds the Debian package of the program from BUILD_DIR
# (default build, configured as scripts/build.sh does when it is not yet) and prints
# the path of the .deb on its last line. The package is build/package/zandri_*.deb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
case $dir in /*) ;; *) dir=$here/$dir ;; esac
if [ -f "$dir/CMakeCache.txt" ]; then
  if grep -Eq '^ZANDRI_(SANITIZE|TSAN):BOOL=ON' "$dir/CMakeCache.txt"; then
    echo "package.sh: $dir is a sanitizer build; package a plain one" >&2
    exit 2
  fi
  cmake "$dir" >/dev/null
else
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" --target zandri_installables -j"$(nproc)"
rm -f "$dir"/package/zandri_*.deb
(cd "$dir" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
debs=("$dir"/package/zandri_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: cpack made no single zandri_*.deb in $dir/package" >&2
  exit 1
fi
echo "${debs[0]}"
