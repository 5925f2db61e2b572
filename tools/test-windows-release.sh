#!/usr/bin/env bash
# Tests the Windows release that tools/package-windows.sh made in BUILD_DIR/release: its
# notices against Qt's build summary and sources, its archives, Authenticode signing with a
# throw-away certificate, and the signed installer under wine on a virtual X display (licence
# page, install, Start menu, registration, the program's window, the running program, re-install
# and uninstall). The installer's pages are kept in BUILD_DIR/release-screens.
# Usage: tools/test-windows-release.sh BUILD_DIR QT_CACHE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR QT_CACHE}" && pwd)
qt_cache=$(cd "${2:?Qt cache}" && pwd)
tests=$root/tests/windows_release
work=$build/release-test

"$root/tools/install-packages.sh" python3 openssl wine wine64 xvfb xauth xdotool imagemagick \
  tesseract-ocr tesseract-ocr-eng gcc-mingw-w64-x86-64-posix
installer=$(echo "$build"/release/tessaro-updater-*.exe)
python3 "$tests/release_files_test.py" "$qt_cache" "$build/tessaro-updater" "$build/release"
"$tests/signing_test.sh" "$root" "$build" "$qt_cache" "$work"
xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24 -nolisten tcp' \
  "$tests/install_test.sh" "$work/$(basename "$installer")" "$work/tessaro-updater" "$work/wine" \
  "$work/key/cert.pem" "$("$root/tools/fetch-osslsigncode.sh" "$build/signing")" "$build/release-screens"
# The test's wine prefix takes most of a gigabyte.
rm -rf "$work"
