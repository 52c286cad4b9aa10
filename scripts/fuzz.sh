#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, starting from the
# seed corpus under fuzz/corpus/. Any crash, sanitizer report or broken property fails the run.
# Usage: scripts/fuzz.sh BUILDROOT   (builds in BUILDROOT/fuzz; KR7_FUZZ_SECONDS per target)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BUILDROOT" >&2; exit 2; }
mkdir -p "$1"
build=$(cd "$1" && pwd)/fuzz
seconds=${KR7_FUZZ_SECONDS:-12}

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -G Ninja -DKR7_PARTS=fuzz -DKR7_WERROR=ON \
  >/dev/null
cmake --build "$build" -j "$(nproc)"

failed=0
for name in settings delimiter echo; do
  work=$build/run/$name
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  # New inputs go to the work corpus; the committed seeds are only read.
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -dict="$source_dir/fuzz/$name.dict" -artifact_prefix="$work/artifacts/" \
      -print_final_stats=1 "$work/corpus" "$source_dir/fuzz/corpus/$name" >"$work/log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    echo "fuzz_$name: no findings in ${runs:-?} runs"
  else
    echo "fuzz_$name: FAILED (log: $work/log, input: $work/artifacts/)"
    tail -n 40 "$work/log"
    failed=1
  fi
done
exit $failed
