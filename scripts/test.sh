#!/usr/bin/env bash
# Installs what is missing, builds a release build and an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and runs the whole test suite on both, then
# every check in scripts/checks/ (each a script of its own, run in name order,
# given the release build folder). Any failing test, check or sanitizer report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
for preset in release asan; do
  echo "=== ${preset}: configure and build" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== ${preset}: tests" >&2
  ctest --preset "$preset" -j "$jobs"
done

for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "=== check: $(basename "$check" .sh)" >&2
  bash "$check" build/release
done
