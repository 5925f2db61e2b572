#!/usr/bin/env bash
# Takes a picture of the update window: runs the real program on a virtual X display (no
# window manager, so no title bar) and grabs its window into docs/updater-window.png.
# Usage: docs/screenshot.sh [BUILD_DIR]   (default: build; built first when needed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --on-display ]; then
  "$2" &
  program=$!
  # Time to open and paint; then the screen, cut down to the window on the empty background.
  sleep 2
  import -window root -trim +repage "$3"
  kill "$program"
  exit 0
fi

build=${1:-$root/build}
"$root/tools/install-packages.sh" screenshot
[ -x "$build/app/tessaro-updater" ] || "$root/tools/setup.sh" "$build"
mkdir -p "$root/docs"
xvfb-run -a -s "-screen 0 800x600x24" "$0" --on-display \
  "$build/app/tessaro-updater" "$root/docs/updater-window.png"
echo "Wrote docs/updater-window.png"
