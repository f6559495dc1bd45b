#!/usr/bin/env bash
# clang-tidy with the repository's .clang-tidy over every source of src/, against the
# compile commands of a configured build tree (default: build). Any finding fails.
#   scripts/tidy.sh [BUILD_DIR]     about 9 minutes on two cores
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
command -v clang-tidy >/dev/null || apt-get install -y clang-tidy
test -f "$here/$build/compile_commands.json" || { echo "configure $build first (scripts/build.sh $build)" >&2; exit 2; }
cd "$here"
find src -name '*.cpp' -print0 | xargs -0 -P2 -n8 clang-tidy -p "$build" --quiet
