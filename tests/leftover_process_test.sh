#!/bin/sh
# Once its window has closed, nothing the program started is left running. Started where no
# session bus is named (after `su -l`, or over `ssh -X`), on an X display, where the D-Bus
# library would start a session bus of its own that outlives the program.
# Usage: leftover_process_test.sh PROGRAM SUPPORT_DIR WORK_DIR
set -eu
program=$1
support=$2
work=$3
if [ -z "${DISPLAY-}" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    # -noreset: each look for the window is a client of its own, whose end would otherwise
    # reset the server under the program's start.
    exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp -noreset" \
        "$0" "$@"
fi
# The window opens, Escape closes it, and the program must end by itself: each step has a
# watchdog.
# shellcheck disable=SC2016 # expanded by the inner shell
exec timeout 120 /usr/bin/python3 "$support/subreaper.py" env -i PATH=/usr/bin:/bin \
    DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" HOME="$work" XDG_STATE_HOME="$work/state" \
    sh -c '
timeout 60 "$1" &
program=$!
for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name "Brenwick Korbinel" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "FAIL: no window"; kill "$program"; exit 1; }
xdotool windowfocus --sync "$window" key Escape
wait "$program" || { echo "FAIL: the program did not end by itself at Escape"; exit 1; }
' leftover "$program"
