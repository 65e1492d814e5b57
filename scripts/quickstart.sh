#!/usr/bin/env bash
# Installs what is missing, builds the release build, and renders the built-in
# default image with the effect through the stand-in host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

mkdir -p out
build/release/bin/vozezuva render -o out/vozezuva-default.png \
  --hue 15 --lightness 12 --saturation 25 --frame 12 "$@"
echo "Wrote out/vozezuva-default.png" >&2
