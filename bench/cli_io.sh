#!/usr/bin/env bash
# One 3840 x 2160 frame end to end: `vozezuva render IN -o OUT` (Uniform noise
# on all three channels) against `oiiotool IN -o OUT` with the same
# compression, for PNG, TIFF and OpenEXR, in one hyperfine run. The inputs are
# a noisy frame the command renders from its built-in image: an 8-bit RGBA PNG,
# the same as a zip TIFF, and as a half-float zip OpenEXR (associated alpha,
# linear: the command's deep path).
#
#   bench/cli_io.sh [BUILD_DIR] [RUNS]   (default build/release, 10 runs)
#
# Prints hyperfine's table with each vozezuva row's ratio to its oiiotool row,
# and leaves a Markdown copy in BUILD_DIR/bench/cli_io.md.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
runs=${2:-10}
cli="$build/bin/vozezuva"
if [ ! -x "$cli" ]; then
  echo "no $cli: build the vozezuva_cli target first" >&2
  exit 1
fi
for tool in hyperfine oiiotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work="$build/bench/cli_io"
rm -rf "$work"
mkdir -p "$work"
"$cli" render -o "$work/in.png" --size 3840,2160 --hue 20 --lightness 20 --saturation 30
oiiotool "$work/in.png" --compression zip -o "$work/in.tif"
oiiotool "$work/in.png" --premult -d half --compression zip -o "$work/in.exr"

look="--hue 5 --lightness 10 --saturation 10"
# The command's PNG default (zlib level 1, Up filter), given to oiiotool too.
png="--attrib png:compressionLevel 1 --attrib png:filter 32"
hyperfine --warmup 1 --runs "$runs" -N --export-markdown "$work/results.md" \
  -n "oiiotool PNG" "oiiotool $work/in.png $png -o $work/oiio.png" \
  -n "vozezuva PNG" "$cli render $work/in.png -o $work/voz.png $look" \
  -n "oiiotool TIFF" "oiiotool $work/in.tif --compression zip -o $work/oiio.tif" \
  -n "vozezuva TIFF" "$cli render $work/in.tif -o $work/voz.tif --compression zip $look" \
  -n "oiiotool EXR" "oiiotool $work/in.exr --compression zip -o $work/oiio.exr" \
  -n "vozezuva EXR" "$cli render $work/in.exr -o $work/voz.exr --compression zip $look"

# Each vozezuva row against the oiiotool row above it.
awk -F'|' '/^\| `?oiiotool/ { gsub(/[ `]/, "", $3); base = $3 }
           /^\| `?vozezuva/ { gsub(/[ `]/, "", $3); printf "%s %.2fx\n", $2, $3 / base }' \
  "$work/results.md" | sed 's/^ *//'
cp "$work/results.md" "$build/bench/cli_io.md"
echo "results: $build/bench/cli_io.md"
