#!/usr/bin/env bash
# Installs the packages, builds from scratch and runs every test suite.
#   --sanitize  the same suite built with ASan+UBSan (into build-asan)
#   --tsan      the same suite built with ThreadSanitizer (into build-tsan)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
case "${1:-}" in
--sanitize)
  bash "$here/scripts/build.sh" build-asan -DZANDRI_SANITIZE=ON -DZANDRI_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp print_suppressions=0"
  cd "$here/build-asan" && ctest --output-on-failure -j2 --timeout 300
  ;;
--tsan)
  bash "$here/scripts/build.sh" build-tsan -DZANDRI_TSAN=ON -DZANDRI_BENCH=OFF
  # die_after_fork=0: Qt's process launcher forks from a threaded process and execs at once.
  export TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 second_deadlock_stack=1 suppressions=$here/tests/sanitizers/tsan.supp"
  cd "$here/build-tsan" && ctest --output-on-failure -j2 --timeout 300
  ;;
"")
  bash "$here/scripts/build.sh" build
  cd "$here/build" && ctest --output-on-failure -j2 --timeout 300
  ;;
*)
  echo "usage: $0 [--sanitize|--tsan]" >&2
  exit 2
  ;;
esac
