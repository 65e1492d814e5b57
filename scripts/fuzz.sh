#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang-14 with AddressSanitizer
# and UndefinedBehaviorSanitizer, in build/fuzz) and runs every one of them, or
# the ones named, at the same time for SECONDS each (default 60).
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Each target starts from its seed corpus (fuzz/corpus/TARGET) and keeps what it
# finds in build/fuzz/corpus/TARGET, so a later run goes on from there. Any
# crash, leak, sanitizer report or hang (an input running over 10 s) fails the
# run; the input that caused it is saved in build/fuzz/artifacts/TARGET/ and the
# command that replays it is printed. A fixed crash's input goes into
# fuzz/regressions/TARGET/, where the tests replay it in every build.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for folder in fuzz/corpus/*/; do targets+=("$(basename "$folder")"); done
fi

jobs=$(nproc)
if [ "$jobs" -gt 6 ]; then jobs=6; fi
echo "=== fuzz: configure and build (clang-14)" >&2
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

build=build/fuzz
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

pids=()
for target in "${targets[@]}"; do
  binary="$build/bin/fuzz_$target"
  [ -x "$binary" ] || { echo "fuzz: no target $target" >&2; exit 2; }
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target" "$build/logs"
  asan_options=$ASAN_OPTIONS
  if [ "$target" = image_reading ]; then
    # Leaks inside OpenImageIO's own readers are suppressed (the file says which);
    # full stacks let the suppression see the library's frames.
    asan_options="$asan_options:fast_unwind_on_malloc=0"
    export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan_suppressions.txt"
  fi
  # The working corpus comes first: libFuzzer adds new inputs to the first folder
  # only, so the seeds in the repository stay as they are.
  ASAN_OPTIONS=$asan_options "$binary" "$build/corpus/$target" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target/" >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done
echo "=== fuzz: ${#targets[@]} targets for ${seconds} s each, at once" >&2

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log="$build/logs/$target.log"
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    echo "fuzz $target: ok, ${runs:-?} runs, ${coverage:-cov: ?}" >&2
  else
    failed=1
    echo "fuzz $target: FAILED (log: $log)" >&2
    grep -E 'ERROR:|SUMMARY:|fuzz check failed|runtime error' "$log" | head -5 >&2 || true
    for artifact in $(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | sort -u); do
      echo "  reproducer: $artifact" >&2
      echo "  replay with: $build/bin/fuzz_$target $artifact" >&2
    done
  fi
done
exit "$failed"
