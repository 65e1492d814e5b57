#!/usr/bin/env bash
# Every fuzz target for 60 s, all at once, in a clang build of their own
# (build/fuzz; the release build folder given as $1 is not used). Fails on any
# crash, leak, sanitizer report or hang and names the input that caused it.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash scripts/fuzz.sh 60
