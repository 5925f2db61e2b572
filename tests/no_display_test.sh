#!/bin/sh
# Started where no window can open, the program says so in one line naming what it tried and
# exits with status 1, never with Qt's abort. Each case: its environment, then the line.
# Usage: no_display_test.sh PROGRAM WORK_DIR
set -u
program=$1
work=$2
rm -rf "$work"
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
# Where a compositor that is gone left its socket: connecting is refused, as there.
touch "$work/runtime/wayland-gone"

failures=0
check() {
    settings=$1
    expected=$2
    # shellcheck disable=SC2086 # the settings are words
    output=$(env -i PATH=/usr/bin:/bin $settings "$program" 2>&1)
    status=$?
    if [ "$status" -ne 1 ] || [ "$output" != "$expected" ]; then
        printf 'FAIL with %s: status %s, output:\n%s\nexpected status 1 and:\n%s\n' \
            "${settings:-nothing set}" "$status" "$output" "$expected"
        failures=$((failures + 1))
    fi
}
line="tessaro-updater cannot open its window; tried"
no_x="(no X server there, or it refused this user)"
check "" "tessaro-updater needs a desktop session: none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set."
# A stale `ssh -X` or tmux session.
check "DISPLAY=:140" "$line X11 at DISPLAY=:140 $no_x."
check "DISPLAY=garbage" "$line X11 at DISPLAY=garbage $no_x."
check "QT_QPA_PLATFORM=xcb" "$line QT_QPA_PLATFORM=xcb: X11 (DISPLAY is not set)."
check "QT_QPA_PLATFORM=nonesuch" \
    "$line QT_QPA_PLATFORM=nonesuch: Qt's \"nonesuch\" platform (not installed, or it cannot run here)."
check "WAYLAND_DISPLAY=wayland-0" "$line Wayland at WAYLAND_DISPLAY=wayland-0 (XDG_RUNTIME_DIR is not set)."
check "XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=wayland-gone" \
    "$line Wayland at WAYLAND_DISPLAY=wayland-gone (no compositor answers there)."
check "XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=wayland-gone DISPLAY=:140" \
    "$line X11 at DISPLAY=:140 $no_x; Wayland at WAYLAND_DISPLAY=wayland-gone (no compositor answers there)."
[ "$failures" -eq 0 ]
