#!/usr/bin/env bash
# Installs the built program into its folder afresh, with its executables and DLLs stripped:
# the folder that the smoke test runs, the release packs and the wine VM test updates through.
# Usage: install_program.sh BUILD_DIR PROGRAM_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR PROGRAM_DIR}
program=${2:?program folder}
rm -rf "$program"
cmake --install "$build"
find "$program" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip
echo "Windows program: $program ($(du -sh "$program" | cut -f1))"
