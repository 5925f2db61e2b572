#!/usr/bin/env bash
# The window on each platform a session offers: an X server (Xvfb) that refuses a user without
# its cookie, a Wayland compositor (weston's headless one) with and without Qt's Wayland plugin,
# and a Wayland display that is gone in an X session. The window opens where it can, with
# nothing on standard error, outside a login session too (no XDG_RUNTIME_DIR); where it cannot,
# one line says what was tried, with status 1. Displays that do not answer in time are passed
# over for the other one, and a slow one is not made slower by the check's own connections.
# Usage: window_platform_test.sh PROGRAM QTPATHS STANDIN_DISPLAY WORK_DIR
set -euo pipefail
program=$1
plugins=$("$2" --query QT_INSTALL_PLUGINS)
standin=$3
work=$4

# -noreset: each look for the window is a client of its own, whose end would reset a server
# that has no other client, under the program's start; that case has a server of its own below.
if [ -z "${DISPLAY-}" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp -noreset" \
        "$0" "$@"
fi

# The program again, where a qt.conf gives it a plugin folder without the Wayland plugin.
without_wayland=$work/without-wayland
mkdir -p "$without_wayland/plugins/platforms"
for folder in "$plugins"/*; do
    [ "$(basename "$folder")" = platforms ] || ln -s "$folder" "$without_wayland/plugins/"
done
for plugin in "$plugins"/platforms/*; do
    case $(basename "$plugin") in
        libqwayland*) ;;
        *) ln -s "$plugin" "$without_wayland/plugins/platforms/" ;;
    esac
done
cp "$program" "$without_wayland/"
printf '[Paths]\nPlugins=%s/plugins\n' "$without_wayland" > "$without_wayland/qt.conf"

runtime=$work/runtime
mkdir -p "$runtime"
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime timeout 300 weston --backend=headless-backend.so --socket=wayland-test \
    --idle-time=0 > "$work/weston.log" 2>&1 &
weston=$!
pid=
servers=()
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    kill "$weston" "${servers[@]}" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
    [ -S "$runtime/wayland-test" ] && break
    sleep 0.1
done
[ -S "$runtime/wayland-test" ] || { echo "FAIL: weston did not start"; cat "$work/weston.log"; exit 1; }

# An X server that accepts and never answers; a Wayland socket the session does not name,
# which never accepts; this X server again over TCP, each connection passed on 3 s late.
/usr/bin/python3 "$standin" tcp-silent > "$work/silent-x" &
servers+=($!)
/usr/bin/python3 "$standin" full "$runtime/wayland-0" &
servers+=($!)
number=${DISPLAY#:}
number=${number%%.*}
/usr/bin/python3 "$standin" tcp-late "$number" "/tmp/.X11-unix/X$number" 3 "$work/late-count" \
    > /dev/null &
servers+=($!)
# This X server again, as one that resets when its last client leaves.
/usr/bin/python3 "$standin" tcp-resetting "/tmp/.X11-unix/X$number" 10 > "$work/resetting-x" &
servers+=($!)
for _ in $(seq 100); do
    [ -s "$work/silent-x" ] && [ -s "$work/resetting-x" ] && [ -S "$runtime/wayland-0" ] && break
    sleep 0.1
done
silent_x=127.0.0.1:$(cat "$work/silent-x")
resetting_x=127.0.0.1:$(cat "$work/resetting-x")
# Its own display number needs the cookie under that number.
cookie=$(xauth -f "$XAUTHORITY" list "$DISPLAY" | awk '{ print $3; exit }')
xauth -q -f "$work/resetting-auth" add "$resetting_x" MIT-MAGIC-COOKIE-1 "$cookie"

failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
# exec: started in the background, $! is then the program's own timeout, which a kill reaches.
session() { exec env -i PATH=/usr/bin:/bin "$@"; }
wayland=(XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-test)
x11=(DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY")

# opens CASE TEST PROGRAM SETTINGS...: the program's window opens (TEST polls for it); then
# the program is ended. Its standard error must be empty unless WAYLAND_DEBUG is asked for.
opens() {
    local name=$1 test=$2 binary=$3
    shift 3
    session "$@" timeout 60 "$binary" 2> "$work/stderr" &
    pid=$!
    for _ in $(seq 150); do
        "$test" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    "$test" || fail "$name: no window (stderr: $(cat "$work/stderr"))"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    case " $* " in
        *" WAYLAND_DEBUG=1 "*) ;;
        *) [ ! -s "$work/stderr" ] || fail "$name: wrote to standard error: $(cat "$work/stderr")" ;;
    esac
}
on_wayland() { grep -q 'xdg_toplevel@[0-9]*\.set_title("Brenwick Korbinel")' "$work/stderr"; }
on_x11() { xdotool search --onlyvisible --name 'Brenwick Korbinel' > /dev/null 2>&1; }

# refuses CASE EXPECTED_LINE PROGRAM SETTINGS...
refuses() {
    local name=$1 expected=$2 binary=$3 output status=0
    shift 3
    output=$(session "$@" timeout 60 "$binary" 2>&1) || status=$?
    [ "$status" -eq 1 ] && [ "$output" = "$expected" ] ||
        fail "$name: status $status, output: $output; expected status 1 and: $expected"
}

opens "X11" on_x11 "$program" "${x11[@]}"
opens "Wayland" on_wayland "$program" "${wayland[@]}" WAYLAND_DEBUG=1
# Where both can be used, X11 (Xwayland): its window manager leaves minimise and maximise off
# this window, which Qt's own Wayland title bar would draw.
opens "Wayland and X11" on_x11 "$program" "${wayland[@]}" "${x11[@]}"
opens "Wayland without the plugin, in an X session" on_x11 "$without_wayland/tessaro-updater" \
    "${wayland[@]}" "${x11[@]}"
opens "a Wayland display that is gone, in an X session" on_x11 "$program" \
    XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-gone "${x11[@]}"
opens "an X server that never answers, in a Wayland session" on_wayland "$program" \
    "${wayland[@]}" DISPLAY="$silent_x" WAYLAND_DEBUG=1
opens "an unnamed Wayland socket that never accepts, in an X session" on_x11 "$program" \
    XDG_RUNTIME_DIR="$runtime" "${x11[@]}"
# Loopback TCP finds the same cookie as the local socket.
opens "an X server that answers 3 s late" on_x11 "$program" DISPLAY="127.0.0.1:$number" \
    XAUTHORITY="$XAUTHORITY"
connections=$(cat "$work/late-count" 2>/dev/null || echo 0)
# The check's and Qt's own, and nothing autolaunched that looks for a bus on the display.
[ "$connections" -le 2 ] || fail "the late X server had $connections connections, not 2"
# The program's own check must not be the last client to leave before Qt connects.
opens "an X server that resets when its last client leaves" on_x11 "$program" \
    DISPLAY="$resetting_x" XAUTHORITY="$work/resetting-auth"
line="tessaro-updater cannot open its window; tried"
refuses "Wayland without the plugin" \
    "$line Wayland at WAYLAND_DISPLAY=wayland-test (Qt's Wayland plugin, package qt6-wayland, is missing or failed)." \
    "$without_wayland/tessaro-updater" "${wayland[@]}"
# As after `su`: the display, but not the cookie that the server asks for.
refuses "X11 without the cookie" \
    "$line X11 at DISPLAY=$DISPLAY (no X server there, or it refused this user)." \
    "$program" DISPLAY="$DISPLAY" XAUTHORITY=/dev/null HOME=/nonexistent

[ "$failures" -eq 0 ] && echo PASS
