#!/usr/bin/env bash
# Installs what the build needs, then configures and builds.
# Usage: tools/setup.sh BUILD_DIR [CMAKE_ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
"$root/tools/install-packages.sh" build
cmake -S "$root" -B "$build" -G Ninja -DUPDATER_BUILD_BENCHMARKS=ON "$@"
cmake --build "$build"
