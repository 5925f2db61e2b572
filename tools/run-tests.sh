#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and runs every test: the normal build, the core
# again under ThreadSanitizer, everything under AddressSanitizer with UBSan, the core with its
# WinMM backend cross-built for Windows and run under wine, and the Windows program with its
# window tests, a smoke test and a whole update under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# The tests that ctest skipped, with the last line each printed (its reason).
skipped=$(mktemp)
# run_ctest BUILD_DIR ARGS...
run_ctest() {
  local build=$1 status=0
  shift
  ctest --test-dir "$build" --output-on-failure "$@" | tee "$build/ctest.out" || status=$?
  local name
  for name in $(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$build/ctest.out"); do
    printf '%s in %s: %s\n' "$name" "$(basename "$build")" "$(awk -v name="$name" '
      $0 ~ "^[0-9]+/[0-9]+ Testing: " name "$" { inside = 1 }
      inside && /^<end of output>$/ { print previous; exit }
      inside { previous = $0 }' "$build/Testing/Temporary/LastTest.log")" >> "$skipped"
  done
  return $status
}
# Which of the five runs failed is the first thing one needs to know; what was skipped, the last.
run="normal build"
finish() {
  local status=$?
  if [ -s "$skipped" ]; then
    echo "tools/run-tests.sh: skipped tests:"
    sed 's/^/  /' "$skipped"
  fi
  rm -f "$skipped"
  [ $status -eq 0 ] || echo "tools/run-tests.sh: the $run run failed (exit $status)" >&2
}
trap finish EXIT

"$root/tools/setup.sh" "$root/build" -DUPDATER_WERROR=ON

# The kernel test (label `kernel`, part of the run below) boots Debian's kernel under qemu: it
# needs qemu and the tools that build its initramfs. Its kernel and busybox are downloaded as
# packages into the build tree and unpacked there, never installed.
"$root/tools/install-packages.sh" qemu-system-x86 kmod cpio xz-utils
# Its PipeWire part runs this machine's PipeWire and WirePlumber inside the VM.
"$root/tools/install-packages.sh" pipewire wireplumber dbus-daemon

# The package test (label `package`, part of the run below) checks the Debian package with
# lintian and installs it into a fresh Debian 12 root made by mmdebstrap, where it is used on
# a private X server.
"$root/tools/install-packages.sh" mmdebstrap lintian desktop-file-utils appstream xvfb xauth xdotool

# The window on real display servers (label `desktop`): Xvfb, and weston's headless compositor
# with Qt's Wayland plugin; dbus-x11, with which the D-Bus library would start a session bus
# that outlives the program, where none is named.
"$root/tools/install-packages.sh" weston qt6-wayland xvfb xauth xdotool dbus-x11
# And X11 window managers of the GNOME and KDE families (kwin with its Breeze frames), and
# openbox, each on its own Xvfb.
"$root/tools/install-packages.sh" metacity mutter kwin-x11 kwin-style-breeze openbox x11-utils \
  dbus-daemon

# The keep-awake lock against a mock logind on a private system bus, and what a screen reader
# hears of the window, over the accessibility bus (labels `qt` and `desktop`).
"$root/tools/install-packages.sh" dbus-daemon python3-dbusmock at-spi2-core python3-pyatspi

run_ctest "$root/build" -j "$jobs"

run="ThreadSanitizer"
"$root/tools/setup.sh" "$root/build-tsan" -DUPDATER_WERROR=ON -DUPDATER_SANITIZE=thread
# Qt is not built with TSan, so only the core (transmitter, MIDI layer) runs under it.
TSAN_OPTIONS=halt_on_error=1 run_ctest "$root/build-tsan" -j "$jobs" -L core

run="AddressSanitizer/UBSan"
"$root/tools/setup.sh" "$root/build-asan" -DUPDATER_WERROR=ON -DUPDATER_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$root/tests/support/lsan.supp" \
  run_ctest "$root/build-asan" -j "$jobs" -LE kernel

run="Windows core (wine)"
"$root/tools/run-windows-core-tests.sh" "$root/build-windows-core"

# Qt for Windows is built once into a cache outside the checkout and reused from then on.
run="Windows program (wine)"
"$root/tools/build-windows.sh" "$root/build-windows"
