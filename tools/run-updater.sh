#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine, builds, and opens the updater window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" "$root/build"
exec "$root/build/app/tessaro-updater"
