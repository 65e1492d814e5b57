#!/usr/bin/env bash
# Thread scaling of the vozezuva command: a 100-frame 1920 x 1080 sequence
# rendered with --threads 1, 2, 4 and one per processor, timed with hyperfine.
# The input sequence is made by the command itself (the built-in image at
# 1920 x 1080, written with all strengths 0).
#
#   bench/cli_threads.sh [BUILD_DIR] [RUNS] [EXT]   (default build/release, 3 runs, png)
#
# EXT is the file format of the sequence. Compressing and decompressing the
# files is most of each frame's time (a 1080p PNG frame: about 0.5 s of its
# 0.64 s on one thread, AMD EPYC). libpng works on the calling thread, so PNG
# frames scale with --threads; OpenImageIO already compresses TIFF on a thread
# pool of its own, so TIFF frames gain less from more frame threads.
#
# Prints hyperfine's table and leaves a Markdown copy in
# BUILD_DIR/bench/cli_threads.md.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
runs=${2:-3}
ext=${3:-png}
cli="$build/bin/vozezuva"
if [ ! -x "$cli" ]; then
  echo "no $cli: build the vozezuva_cli target first" >&2
  exit 1
fi
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

work="$build/bench/cli_threads"
rm -rf "$work"
mkdir -p "$work/in" "$work/out"
"$cli" render -o "$work/in/plate.####.$ext" --size 1920,1080 --frames 0-99 >/dev/null

cores=$(nproc)
counts="1 2 4"
if [ "$cores" -gt 4 ]; then counts="$counts $cores"; fi

args=()
for n in $counts; do
  args+=(--command-name "threads=$n"
         "$cli render $work/in/plate.####.$ext -o $work/out/frame.####.$ext --frames 0-99 \
--hue 10 --lightness 20 --saturation 20 --speed 24 --threads $n")
done

hyperfine --runs "$runs" --warmup 1 --export-markdown "$build/bench/cli_threads.md" "${args[@]}"
echo "machine: $(nproc) logical processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
rm -rf "$work"
