#!/usr/bin/env bash
# Cross-builds the core (transmitter, MIDI layer with its WinMM backend) and its tests for
# 64-bit Windows, without Qt, and runs them under wine.
# Usage: tools/run-windows-core-tests.sh [BUILD_DIR]   (default: build-windows-core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows-core}

# qemu and the tools that build its initramfs: the kernel test (label `kernel`) runs the
# backend under wine in the ALSA test's VM.
"$root/tools/install-packages.sh" cmake ninja-build g++-mingw-w64-x86-64-posix googletest \
  wine wine64 qemu-system-x86 kmod cpio xz-utils
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/tools/mingw-w64-x86_64.cmake"
cmake --build "$build"

# Tests run under wine in the build's own prefix (tools/run-under-wine.sh); its server is
# stopped again on the way out.
trap 'WINEPREFIX="$build/wine" wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
