#!/usr/bin/env bash
# The preview page in a real browser: installs the test's npm packages (exactly
# the locked versions) and drives the system's Chromium headless through them.
# Given the release build folder. Where Node, npm or Chromium is missing or
# Chromium cannot start, it says so and skips; it never passes without running.
set -euo pipefail
build=$(cd "${1:?usage: preview.sh BUILD_FOLDER}" && pwd)
here="$(cd "$(dirname "$0")/../.." && pwd)/tests/preview/browser"

skip() {
  echo "preview page tests: SKIPPED: $*" >&2
  exit 0
}

command -v node >/dev/null || skip "node is not installed"
command -v npm >/dev/null || skip "npm is not installed"
[ -x "$build/bin/vozezuva" ] || { echo "preview.sh: $build/bin/vozezuva is missing" >&2; exit 1; }
export CHROMIUM="${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}"
[ -n "$CHROMIUM" ] || skip "no chromium on PATH (Debian package chromium)"

cd "$here"
# puppeteer-core brings no browser of its own; this one is never downloaded.
export PUPPETEER_SKIP_DOWNLOAD=1
if ! npm ci --no-audit --no-fund --loglevel=error >/dev/null; then
  skip "npm ci could not install puppeteer-core (no access to the npm registry?)"
fi

status=0
node preview_page_test.mjs "$build/bin/vozezuva" "$build/tests/preview-screenshots" || status=$?
if [ "$status" -eq 77 ]; then
  skip "Chromium cannot start here (see the message above)"
fi
exit "$status"
