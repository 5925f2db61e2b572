#!/usr/bin/env bash
# Installs the release under wine, on the X display in DISPLAY, in a new wine prefix, as an
# owner would: the licence page shows the program's notices; /S puts the program folder under
# Program Files, the Start-menu entry and the registration (name, version, publisher, icon,
# place), and the installed program shows its window. While it runs, a silent install and a
# silent uninstall fail with status 2 and change nothing, an installer asked to Cancel ends the
# same way, and an uninstall asked to Retry after the program ended removes everything. Then a
# copy installed into a chosen folder is installed over in that folder (also once that folder
# was deleted by hand), and an uninstall that cannot remove a file another program holds open
# fails and can be run again. Every uninstall must leave the prefix's files and registry as
# they were before the install, with no empty keys, and the uninstaller that the installer wrote
# must verify against CERT.
# Usage: install_test.sh INSTALLER PROGRAM_DIR WINE_PREFIX CERT OSSLSIGNCODE SCREEN_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
installer=$(realpath "${1:?usage: $0 INSTALLER PROGRAM_DIR WINE_PREFIX CERT OSSLSIGNCODE SCREEN_DIR}")
program_dir=${2:?program folder}
export WINEPREFIX=$(realpath -m "${3:?wine prefix}")
cert=${4:?the certificate that signed the installer}
osslsigncode=${5:?osslsigncode}
screens=$(mkdir -p "${6:?screenshot folder}" && cd "$6" && pwd)
export WINEDEBUG=-all
# Start-menu entries stay inside the prefix instead of becoming the host's desktop files.
export WINEDLLOVERRIDES=winemenubuilder.exe=d
wine_binary=/usr/lib/wine/wine64
work=$(mktemp -d)
program_pid=
holder_pid=
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

# wine's output goes to a file, so that its server, which outlives the programs, holds none of
# the caller's pipes. The server is not kept running, so that wineserver -w waits for the
# prefix's last program.
wine() { "$wine_binary" "$@" </dev/null >>"$work/wine.log" 2>&1; }
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wine wineboot --init
wineserver -w
drive_c=$WINEPREFIX/drive_c
default_folder='C:\Program Files\Tessaro updater'
chosen_folder='C:\Tessaro elsewhere'
unix() { echo "$drive_c/$(echo "${1#C:\\}" | tr '\\' /)"; }
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tessaro updater"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tessaro-updater'
# What the prefix holds, but for wine's own logs and temporary files; and every key that names
# the program or its publisher, empty ones included.
state() {
  (cd "$drive_c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print | sort)
  grep -i 'tessaro\|brenwick' "$WINEPREFIX"/*.reg || true
}
state >"$work/before"
same_as_before() {
  state >"$work/after"
  diff "$work/before" "$work/after" >&2 || fail "$1 left the above behind"
}
registration() {
  "$wine_binary" reg query "$key" </dev/null 2>/dev/null | tr -d '\r' || true
}
value() { registration | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}
shows() { "$root/tests/windows_release/screen_shows.sh" "$screens/$1.png" "$work/$1.txt" "${@:2}"; }
# A window of NAME, and none other of that name, within 60 s.
window_named() { timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

start_program() {
  "$wine_binary" "$1\\tessaro-updater.exe" </dev/null >>"$work/wine.log" 2>&1 &
  program_pid=$!
  program_window=$(window_named '^Brenwick Korbinel$') ||
    fail "the program in $1 showed no window within 60 s"
}
# As a user does it, also with a setup's box in front: a click into the window, then Escape;
# again if the window took neither yet.
end_program() {
  program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
  for attempt in 1 2 3; do
    xdotool mousemove --window "$program_window" 5 5 click 1
    sleep 0.5
    xdotool key Escape
    wait_for 10 program_ended && break
  done
  program_ended || fail 'Escape did not end the program within 30 s'
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  ((status == 0)) || fail "the installed program ended with status $status"
}
# Runs a Windows command line as it is written: wine would quote an argument with spaces, and
# the installer takes /D= and the uninstaller _?= (which also keeps it from returning at once)
# unquoted.
run_line() {
  printf '%s\r\nexit /b %%errorlevel%%\r\n' "$1" >"$drive_c/run.bat"
  local status=0
  wine cmd /c 'C:\run.bat' || status=$?
  rm -f "$drive_c/run.bat"
  return $status
}
# A GUI run of the installer or uninstaller in the background: its PID in setup_pid, and once
# it ended, its status in setup_rc.
start_setup() {
  "$wine_binary" "$@" </dev/null >>"$work/wine.log" 2>&1 &
  setup_pid=$!
}
setup_ended() {
  timeout 60 tail --pid="$setup_pid" -f /dev/null || fail "$1 did not end within 60 s"
  setup_rc=0
  wait "$setup_pid" || setup_rc=$?
}

# The licence page: the program's own notice and Qt's, not CPack's placeholder.
start_setup "$installer"
setup=$(window_named '^Tessaro updater Setup') || fail 'the installer showed no window'
wait_for 30 shows welcome 'Welcome to Tessaro updater Setup' || fail 'no welcome page'
xdotool windowfocus --sync "$setup"
xdotool key Return
# (Tesseract reads "Qt" as "Ot" in this font.)
wait_for 30 shows licence 'Brenwick. All rights reserved' 'GNU Lesser General Public License' \
  '"licenses"' 'tessaro-updater-1.2-qt-source.tar' || {
  cat "$work/licence.txt" >&2
  fail "the licence page lacks the notices (read from $screens/licence.png above)"
}
! grep -qi cpack "$work/licence.txt" || fail "the licence page shows CPack's placeholder"
xdotool windowfocus --sync "$setup"
xdotool key Escape
sleep 1
xdotool key Return
setup_ended 'the installer asked to quit'
((setup_rc != 0)) || fail 'a quit installer reported success'
same_as_before 'quitting on the licence page'

wine "$installer" /S
wineserver -w
folder=$(unix "$default_folder")
[ -f "$folder/tessaro-updater.exe" ] || fail "no program under Program Files"
[ -f "$folder/Uninstall.exe" ] || fail "no uninstaller"
diff -r --exclude=Uninstall.exe "$program_dir" "$folder" >&2 ||
  fail "the installed folder is not the program folder"
[ -f "$menu/Tessaro updater.lnk" ] || fail "no Start-menu entry"
grep -aq 'tessaro-updater.exe' "$menu/Tessaro updater.lnk" || fail "the Start-menu entry names no program"
[ "$(value DisplayName)" = "Tessaro updater" ] || fail "DisplayName is '$(value DisplayName)'"
[ "$(value DisplayVersion)" = "1.2" ] || fail "DisplayVersion is '$(value DisplayVersion)'"
[ "$(value Publisher)" = "Brenwick" ] || fail "Publisher is '$(value Publisher)'"
[ "$(value DisplayIcon)" = "$default_folder\\tessaro-updater.exe" ] ||
  fail "DisplayIcon is '$(value DisplayIcon)'"
[ "$(value InstallLocation)" = "$default_folder" ] || fail "InstallLocation is '$(value InstallLocation)'"
[ "$(value UninstallString)" = "\"$default_folder\\Uninstall.exe\"" ] ||
  fail "UninstallString is '$(value UninstallString)'"
"$osslsigncode" verify -CAfile "$cert" -in "$folder/Uninstall.exe" >"$work/verify.log" 2>&1 &&
  ! grep -q Ignoring "$work/verify.log" || {
  cat "$work/verify.log" >&2
  fail "the installed uninstaller does not verify"
}

# While the program runs, neither silent run changes anything.
start_program "$default_folder"
state >"$work/installed"
status=0
wine "$installer" /S || status=$?
((status == 2)) || fail "a silent install over the running program ended with status $status"
status=0
run_line "\"$default_folder\\Uninstall.exe\" /S _?=$default_folder" || status=$?
((status == 2)) || fail "a silent uninstall of the running program ended with status $status"
state >"$work/after"
diff "$work/installed" "$work/after" >&2 || fail 'a silent run while the program ran changed the above'

# Asked to close it, the user cancels the installer; then closes the program and retries the
# uninstall.
start_setup "$installer"
box=$(window_named '^Tessaro updater Setup') || fail 'the installer asked nothing'
wait_for 30 shows running-install 'Tessaro updater is running' 'Retry' 'Cancel' ||
  fail "the installer did not ask to close the program (read from $screens/running-install.png)"
xdotool windowfocus --sync "$box"
xdotool key Escape
setup_ended 'the cancelled installer'
((setup_rc == 2)) || fail "the installer cancelled over the running program ended with status $setup_rc"
start_setup "$(unix "$default_folder")/Uninstall.exe"
box=$(window_named '^Tessaro updater Uninstall') || fail 'the uninstaller asked nothing'
wait_for 30 shows running-uninstall 'Tessaro updater is running' 'Retry' ||
  fail "the uninstaller did not ask to close the program (read from $screens/running-uninstall.png)"
end_program
xdotool windowfocus --sync "$box"
xdotool key Return
box_gone() { ! xdotool getwindowname "$box" >/dev/null 2>&1; }
wait_for 30 box_gone || fail 'Retry did not close the box'
# Then the uninstaller's own pages: confirm, and close when done. Its first copy hands over to
# one in Temp and ends.
setup_ended 'the uninstaller'
uninstaller=$(window_named '^Tessaro updater Uninstall') || fail 'the retried uninstaller showed no window'
wait_for 30 shows confirm 'Uninstall Tessaro updater' || fail 'no confirmation page'
xdotool windowfocus --sync "$uninstaller"
xdotool key Return
wait_for 60 shows uninstalled 'Uninstallation Complete' 'completed successfully' || {
  cat "$work/uninstalled.txt" >&2
  fail 'the retried uninstall did not complete'
}
xdotool windowfocus --sync "$uninstaller"
xdotool key Return
wineserver -w
same_as_before 'the retried uninstall'

# Installs silently again; the program folder must come back where the copy was, not in
# Program Files.
install_over_chosen_folder() {
  wine "$installer" /S
  wineserver -w
  [ ! -e "$folder" ] || fail "the install over $1 went to Program Files, not where it was"
  diff -r --exclude=Uninstall.exe "$program_dir" "$(unix "$chosen_folder")" >&2 ||
    fail "the install over $1 is not the program folder"
}

# A copy in a chosen folder is installed over where it is.
cp "$installer" "$drive_c/setup.exe"
run_line "C:\\setup.exe /S /D=$chosen_folder"
rm "$drive_c/setup.exe"
wineserver -w
install_over_chosen_folder "the copy there"
[ "$(value InstallLocation)" = "$chosen_folder" ] || fail "InstallLocation is '$(value InstallLocation)'"
[ "$(value UninstallString)" = "\"$chosen_folder\\Uninstall.exe\"" ] ||
  fail "UninstallString is '$(value UninstallString)'"
start_program "$chosen_folder"
end_program
# A copy whose folder was deleted by hand is installed again where it was.
rm -rf "$(unix "$chosen_folder")"
install_over_chosen_folder "a deleted copy"
# An older copy wrote no InstallLocation, only its folder under the publisher's key: it is found
# there, removed first and installed over where it is.
"$wine_binary" reg delete "$key" /v InstallLocation /f </dev/null >/dev/null 2>&1
[ -z "$(value InstallLocation)" ] || fail 'InstallLocation could not be removed for the older copy'
install_over_chosen_folder "an older copy"
[ "$(value InstallLocation)" = "$chosen_folder" ] || fail "InstallLocation is '$(value InstallLocation)'"

# A file that another program holds open cannot be removed: the uninstall fails and keeps what
# it needs to be run again.
x86_64-w64-mingw32-gcc -municode -O2 -o "$work/hold_file.exe" "$root/tests/windows_release/hold_file.c"
"$wine_binary" "$work/hold_file.exe" "$chosen_folder\Qt6Gui.dll" </dev/null >"$work/hold.log" 2>&1 &
holder_pid=$!
held() { grep -q held "$work/hold.log"; }
wait_for 30 held || fail 'the fixture did not open a file of the program'
status=0
run_line "\"$chosen_folder\\Uninstall.exe\" /S _?=$chosen_folder" || status=$?
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null || true
holder_pid=
((status == 2)) || fail "an uninstall that could not remove a file ended with status $status"
[ -f "$(unix "$chosen_folder")/Uninstall.exe" ] || fail 'the failed uninstall removed the uninstaller'
[ "$(value InstallLocation)" = "$chosen_folder" ] || fail 'the failed uninstall removed the registration'
wineserver -w
wine "$(unix "$chosen_folder")/Uninstall.exe" /S
wineserver -w
same_as_before 'the uninstall from the chosen folder'
echo "install test: licence page, install, registration, the running program (silent, Cancel," \
  "Retry), re-install in a chosen folder and uninstall passed"
