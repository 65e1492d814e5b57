#!/usr/bin/env bash
# Installs what is missing, builds a release build and an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and runs the whole test suite on both.
# Any failing test or sanitizer report fails the run.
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
