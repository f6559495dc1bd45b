#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets (tests/fuzz) with clang into build-fuzz
# and runs each for SECONDS (default 30) from its corpus. The corpus in the tree is only
# read: new inputs go to a scratch folder. Exits non-zero on the first crash, leaving the
# input that caused it in build-fuzz/crashes/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
bash "$here/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZANDRI_FUZZ=ON -DZANDRI_BENCH=OFF >/dev/null
cmake --build "$here/build-fuzz" --target fuzz_json_reader fuzz_ctl_request -j"$(nproc)"
mkdir -p "$here/build-fuzz/crashes"
for target in json_reader:json ctl_request:ctl; do
  name=${target%%:*}
  corpus=${target##*:}
  scratch=$(mktemp -d)
  echo "fuzz_$name: ${seconds}s"
  log="$here/build-fuzz/fuzz_$name.log"
  status=0
  "$here/build-fuzz/bin/fuzz_$name" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -artifact_prefix="$here/build-fuzz/crashes/$name-" -print_final_stats=1 \
    "$scratch" "$here/tests/fuzz/corpus/$corpus" >"$log" 2>&1 || status=$?
  grep -E "stat::number_of_executed_units|stat::new_units_added|ERROR|SUMMARY" "$log" || true
  rm -rf "$scratch"
  [ "$status" -eq 0 ] || { echo "fuzz_$name failed (exit $status)" >&2; exit "$status"; }
done
