#!/usr/bin/env bash
# Render-farm chunks on a real one-machine Slurm cluster (scripts/test-farm.sh),
# given the release build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash scripts/test-farm.sh "${1:-build/release}"
