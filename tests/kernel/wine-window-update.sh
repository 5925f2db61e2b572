#!/usr/bin/env bash
# Runs inside the wine test VM, in the host's file system: a whole update through
# tessaro-updater.exe's window under wine on a virtual X display, as a user would do it: the
# serial MIDI port is offered first, Alt+U starts the update, the completion box is read off the
# screen and closed, Escape ends the program. Leaves the screen with the box as
# WORKDIR/update-complete-wine.png and the program's output as WORKDIR/program.log.
# Usage: wine-window-update.sh PROGRAM_DIR WORKDIR RUN_UNDER_WINE
set -euo pipefail
program_dir=$1
work=$2
run_under_wine=$3
here=$(cd "$(dirname "$0")" && pwd)
screen_shows=$(cd "$here/../windows_release" && pwd)/screen_shows.sh
export WINEPREFIX=$work/wine
log=$work/program.log
fail() {
    echo "FAIL: $*"
    exit 1
}

# Waits up to SECONDS for COMMAND to succeed.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 1
    done
}

# The VM is this test's alone, and so is its first display.
export DISPLAY=:1
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
wait_for 60 xdotool getdisplaygeometry >/dev/null 2>&1 || fail "no X display"
# wine's server and desktop start on that display; the dialog font is Tahoma, one of wine's.
"$run_under_wine" "$WINEPREFIX" cmd /c exit 0
ln -sf /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

started=$SECONDS
"$run_under_wine" "$WINEPREFIX" "$program_dir/tessaro-updater.exe" >"$log" 2>&1 &
program=$!
window=$(timeout 300 xdotool search --sync --onlyvisible --name '^Brenwick Korbinel$' | head -n 1) ||
    fail 'the window "Brenwick Korbinel" did not appear within 300 s'
echo "the window appeared after $((SECONDS - started)) s"
wait_for 120 "$screen_shows" "$work/window-wine.png" "$work/reading.txt" \
    'Serial MIDI 1' Update || {
    cat "$work/reading.txt"
    fail "the window does not offer the serial MIDI port first"
}

xdotool windowfocus --sync "$window"
xdotool key alt+u
started=$SECONDS
# The box's caption; with no window manager its title bar is not drawn.
box=$(timeout 600 xdotool search --sync --onlyvisible --name '^Transmission complete\.\.\.$' | head -n 1) ||
    fail "no completion box within 600 s of Alt+U"
echo "the completion box appeared $((SECONDS - started)) s after Alt+U"
wait_for 60 "$screen_shows" "$work/update-complete-wine.png" "$work/reading.txt" \
    'Update Complete!' 'the download progress screen to the Firmware menu' || {
    cat "$work/reading.txt"
    fail "the completion box does not say that the update is complete"
}
echo "PASS: the completion box says \"Update Complete!\""

# OK is the box's default button; then the window is ready for another update, and Escape ends it.
xdotool windowfocus --sync "$box"
xdotool key Return
box_closed() { ! xdotool search --onlyvisible --name '^Transmission complete\.\.\.$' >/dev/null; }
wait_for 60 box_closed || fail "Return did not close the completion box"
xdotool windowfocus --sync "$window"
xdotool key Escape
status=0
timeout 120 tail --pid="$program" -f /dev/null || fail "Escape did not end the program within 120 s"
wait "$program" || status=$?
# wine may end a process with status 0 after an exception that no handler took.
if ((status != 0)) || grep -q '^wine: Unhandled' "$log"; then
    verdict=$("$here/wine-midi-crash.sh" "$log") || {
        grep -v ':trace:seh:\|:warn:seh:\|:warn:threadname:' "$log"
        fail "the program crashed (exit $status): $verdict"
    }
    echo "note: the program ended after Escape, then crashed in wine (exit $status): $verdict"
fi
echo "PASS: a whole update through the window under wine"
