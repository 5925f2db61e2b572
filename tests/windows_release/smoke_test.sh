#!/usr/bin/env bash
# Runs tessaro-updater.exe under wine on the X display in DISPLAY, as a user would: the window
# shows its controls and no port (wine has no MIDI device here), F1 writes the instructions page
# and logo beside the program and hands the page to the browser, Escape ends the program with
# status 0. Writes a screenshot of the window to SCREENSHOT.
# Usage: smoke_test.sh PROGRAM_DIR WINE_PREFIX SCREENSHOT
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program_dir=$(cd "${1:?usage: $0 PROGRAM_DIR WINE_PREFIX SCREENSHOT}" && pwd)
export WINEPREFIX=${2:?wine prefix}
screenshot=${3:?screenshot file}
export WINEDEBUG=${WINEDEBUG:--all}
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
program_pid=
written=("$program_dir/tessaro-updater.htm" "$program_dir/brenwick_logo.gif")
# The program folder is left as it was built.
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  rm -rf "$work" "${written[@]}"
}
trap cleanup EXIT
fail() {
  echo "smoke test: $*" >&2
  exit 1
}

# Waits up to SECONDS for COMMAND to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# wine's browser hands a page to the first program of this list that runs: here, a stub that
# records what it was given.
cat >"$work/browser" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$work/browser.log"
EOF
chmod +x "$work/browser"
"$root/tools/windows/run-under-wine.sh" "$WINEPREFIX" reg add 'HKCU\Software\Wine\WineBrowser' \
  /v Browsers /d "$work/browser" /f >/dev/null

rm -f "${written[@]}"
(cd "$program_dir" && exec "$wine" tessaro-updater.exe) &
program_pid=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Brenwick Korbinel$' | head -n 1) ||
  fail 'the window "Brenwick Korbinel" did not appear within 60 s'

contains_texts() {
  "$root/tests/windows_release/screen_shows.sh" "$screenshot" "$work/screen.txt" \
    'This program will update your Tessaro to version f1.30' Instructions \
    'Please read instructions' 'Select the MIDI output port' 'No MIDI output port available' \
    Update 'Do not disconnect the device' Exit
}
wait_for 30 contains_texts || {
  cat "$work/screen.txt" >&2
  fail "the window does not show all its controls (text read from $screenshot above)"
}

xdotool windowfocus --sync "$window"
xdotool key F1
page_opened() {
  grep -qxF "file://$program_dir/tessaro-updater.htm" "$work/browser.log" 2>/dev/null
}
wait_for 30 page_opened || fail 'F1 handed no page to the browser within 30 s'
cmp "$root/resources/instructions.htm" "$program_dir/tessaro-updater.htm" ||
  fail 'the page beside the program differs from the built-in one'
cmp "$root/resources/brenwick_logo.gif" "$program_dir/brenwick_logo.gif" ||
  fail 'the logo beside the program differs from the built-in one'

xdotool windowfocus --sync "$window"
xdotool key Escape
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for 30 program_ended || fail 'Escape did not end the program within 30 s'
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "the program ended with status $status"
echo "smoke test: window, F1 and Escape passed under wine"
