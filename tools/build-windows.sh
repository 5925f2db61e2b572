#!/usr/bin/env bash
# Builds tessaro-updater.exe for 64-bit Windows with the Qt DLLs it needs beside it, then runs
# the Windows tests and a smoke test of the program under wine on a virtual X display, and a whole
# update through its window under wine in a qemu VM (label wine_vm).
# Usage: tools/build-windows.sh [BUILD_DIR]   (default: build-windows; JOBS=N limits parallelism)
# Produces BUILD_DIR/tessaro-updater/ (the program folder), BUILD_DIR/updater-window-wine.png and
# the release in BUILD_DIR/release/ (tools/package-windows.sh).
# Qt for Windows is built once into a cache outside the checkout, TESSARO_QT_CACHE (default
# ~/.cache/tessaro-updater/qt-windows), and reused by every checkout on the machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build-windows}" && cd "${1:-$root/build-windows}" && pwd)
jobs=${JOBS:-$(nproc)}

"$root/tools/install-packages.sh" cmake ninja-build g++-mingw-w64-x86-64-posix googletest \
  wine wine64 fonts-wine xvfb xauth xdotool imagemagick tesseract-ocr tesseract-ocr-eng \
  qemu-system-x86 kmod cpio xz-utils
qt_cache=${TESSARO_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaro-updater/qt-windows}
JOBS=$jobs "$root/tools/build-windows-qt.sh" "$qt_cache"

qt=$qt_cache/qt
app=$build/app
program=$build/tessaro-updater
cmake -S "$root" -B "$app" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/tools/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$program" \
  -DCMAKE_FIND_ROOT_PATH="$qt" -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr
cmake --build "$app" --parallel "$jobs"
rm -rf "$program"
cmake --install "$app"
find "$program" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip

# The build's own wine prefix. Its server and desktop must start on the virtual display, or
# the tests' windows misbehave: the server that the build's tools started goes first.
export WINEPREFIX=$app/wine
stop_wine() { wineserver -k 2>/dev/null && wineserver -w || true; }
stop_wine
trap stop_wine EXIT
xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24 -nolisten tcp' bash -c '
  set -e
  "$1/tools/run-under-wine.sh" "$WINEPREFIX" cmd /c exit 0
  # The fonts that come with wine, Tahoma among them; without them the dialog font is a serif.
  ln -sf /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  # The test labelled kernel (wine in a qemu VM) runs in tools/run-windows-core-tests.sh; the
  # one labelled wine_vm, below, has a display of its own in its VM.
  ctest --test-dir "$2" --output-on-failure -j "$3" -LE "kernel|wine_vm"
  "$1/tools/windows-smoke-test.sh" "$4" "$WINEPREFIX" "$5"
' windows-tests "$root" "$app" "$jobs" "$program" "$build/updater-window-wine.png"
"$root/tools/package-windows.sh" "$build" "$qt_cache"
"$root/tools/test-windows-release.sh" "$build" "$qt_cache"
ctest --test-dir "$app" --output-on-failure -L wine_vm
echo "Windows program: $program ($(du -sh "$program" | cut -f1))"
