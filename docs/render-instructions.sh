#!/usr/bin/env bash
# Renders the instructions page with its logo, as the program writes them side by side, in
# headless Chromium and saves a screenshot.
# Usage: docs/render-instructions.sh [OUTPUT_PNG]   (default docs/instructions-page.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$root/docs/instructions-page.png}")
"$root/tools/install-packages.sh" instructions-page

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program writes these two resources unchanged (the tests check that byte for byte).
cp "$root/resources/instructions.htm" "$work/tessaro-updater.htm"
cp "$root/resources/brenwick_logo.gif" "$work/brenwick_logo.gif"

flags=(--headless --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$work/profile"
  --window-size=900,540 --screenshot="$output")
# Chromium's sandbox refuses to start as root.
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
mkdir -p "$(dirname "$output")"
# Chromium complains loudly about the missing session bus; show that only when it fails.
chromium "${flags[@]}" "file://$work/tessaro-updater.htm" 2>"$work/chromium.log" ||
  { cat "$work/chromium.log" >&2; exit 1; }
echo "Screenshot: $output"
