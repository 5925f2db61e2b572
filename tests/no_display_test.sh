#!/bin/sh
# Started where no window can open, the program says so in one line naming what it tried and
# exits with status 1, never with Qt's abort. Each case: its environment, then the line.
# Display servers that accept and never answer, or never accept, are given up on after the
# check's bound, and are named in the line as not answering.
# Usage: no_display_test.sh PROGRAM SUPPORT_DIR WORK_DIR
set -u
program=$1
support=$2
work=$3
rm -rf "$work"
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
# Where a compositor that is gone left its socket: connecting is refused, as there.
touch "$work/runtime/wayland-gone"

servers=
trap 'for server in $servers; do kill "$server" 2>/dev/null; done' EXIT
# standin MODE [SOCKET]: a stand-in server in the background; a TCP one's display number is
# left in $number.
standin() {
    /usr/bin/python3 "$support/standin_display.py" "$@" > "$work/number" &
    servers="$servers $!"
    for _ in $(seq 100); do
        if [ $# -eq 2 ]; then [ -S "$2" ] && return; else [ -s "$work/number" ] && break; fi
        sleep 0.1
    done
    number=$(cat "$work/number")
}
standin silent "$work/runtime/wayland-silent"
standin full "$work/runtime/wayland-full"
# Unnamed by WAYLAND_DISPLAY, so never to be checked.
standin full "$work/runtime/wayland-0"
standin tcp-silent
silent_x=127.0.0.1:$number
standin tcp-full
unaccepting_x=127.0.0.1:$number

failures=0
check() {
    settings=$1
    expected=$2
    # shellcheck disable=SC2086 # the settings are words
    # A watchdog well past the check's bound: a wait without one shows as status 124.
    output=$(env -i PATH=/usr/bin:/bin XAUTHORITY=/dev/null $settings timeout 20 "$program" 2>&1)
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
silent_wayland="(the compositor there did not answer within 5 s)"
silent_x_line="(the X server there did not answer within 5 s)"
check "XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=wayland-silent" \
    "$line Wayland at WAYLAND_DISPLAY=wayland-silent $silent_wayland."
check "XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=wayland-full" \
    "$line Wayland at WAYLAND_DISPLAY=wayland-full $silent_wayland."
check "DISPLAY=$silent_x" "$line X11 at DISPLAY=$silent_x $silent_x_line."
check "DISPLAY=$unaccepting_x" "$line X11 at DISPLAY=$unaccepting_x $silent_x_line."
check "XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=wayland-silent DISPLAY=$silent_x" \
    "$line X11 at DISPLAY=$silent_x $silent_x_line; Wayland at WAYLAND_DISPLAY=wayland-silent $silent_wayland."
check "XDG_RUNTIME_DIR=$work/runtime DISPLAY=:140" "$line X11 at DISPLAY=:140 $no_x."
# The user's own platforms are Qt's to try: no display is checked before, only to say why not.
check "QT_QPA_PLATFORM=nonesuch DISPLAY=$silent_x XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=wayland-full" \
    "$line QT_QPA_PLATFORM=nonesuch: Qt's \"nonesuch\" platform (not installed, or it cannot run here)."
check "QT_QPA_PLATFORM=xcb DISPLAY=:140" "$line QT_QPA_PLATFORM=xcb: X11 at DISPLAY=:140 $no_x."
# Killed while it waits for a display to answer, it leaves nothing of its own behind (only the
# program is killed: timeout would end its whole process group otherwise).
env -i PATH=/usr/bin:/bin DISPLAY="$silent_x" /usr/bin/python3 "$support/subreaper.py" \
    timeout --foreground -s KILL 1 "$program" 2> "$work/left"
status=$?
if [ "$status" -ne 137 ]; then
    printf 'FAIL: killed during the check, status %s:\n%s\n' "$status" "$(cat "$work/left")"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
