#!/usr/bin/env bash
# Installs the release under wine, on the X display in DISPLAY, in a new wine prefix, as an
# owner would but silently (/S): the program folder lands under Program Files, the Start menu
# has the program's entry, the system's list of installed programs has it with its name,
# version, publisher and icon, and the installed program shows its window. Then a silent
# uninstall must leave the prefix's files and registry as they were before the install.
# Usage: install_test.sh INSTALLER PROGRAM_DIR WINE_PREFIX
set -euo pipefail
installer=$(realpath "${1:?usage: $0 INSTALLER PROGRAM_DIR WINE_PREFIX}")
program_dir=${2:?program folder}
export WINEPREFIX=$(realpath -m "${3:?wine prefix}")
export WINEDEBUG=-all
# Start-menu entries stay inside the prefix instead of becoming the host's desktop files.
export WINEDLLOVERRIDES=winemenubuilder.exe=d
wine_binary=/usr/lib/wine/wine64
work=$(mktemp -d)
program_pid=
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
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
folder="$drive_c/Program Files/Tessaro updater"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tessaro updater"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tessaro-updater'
# What the prefix holds, but for wine's own logs and temporary files.
state() {
  (cd "$drive_c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print | sort)
  grep -il tessaro "$WINEPREFIX"/*.reg || true
}
state >"$work/before"

wine "$installer" /S
wineserver -w
[ -f "$folder/tessaro-updater.exe" ] || fail "no program under Program Files"
[ -f "$folder/Uninstall.exe" ] || fail "no uninstaller"
diff -r --exclude=Uninstall.exe "$program_dir" "$folder" >&2 ||
  fail "the installed folder is not the program folder"
[ -f "$menu/Tessaro updater.lnk" ] || fail "no Start-menu entry"
# The entry starts the installed program and shows its icon, its first one.
grep -aq 'tessaro-updater.exe' "$menu/Tessaro updater.lnk" || fail "the Start-menu entry names no program"

"$wine_binary" reg query "$key" </dev/null >"$work/registration" 2>&1 || fail "no uninstall registration"
value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" "$work/registration" | tr -d '\r'; }
[ "$(value DisplayName)" = "Tessaro updater" ] || fail "DisplayName is '$(value DisplayName)'"
[ "$(value DisplayVersion)" = "1.2" ] || fail "DisplayVersion is '$(value DisplayVersion)'"
[ "$(value Publisher)" = "Brenwick" ] || fail "Publisher is '$(value Publisher)'"
[ "$(value DisplayIcon)" = 'C:\Program Files\Tessaro updater\tessaro-updater.exe' ] ||
  fail "DisplayIcon is '$(value DisplayIcon)'"
[ "$(value UninstallString)" = '"C:\Program Files\Tessaro updater\Uninstall.exe"' ] ||
  fail "UninstallString is '$(value UninstallString)'"

"$wine_binary" 'C:\Program Files\Tessaro updater\tessaro-updater.exe' </dev/null >>"$work/wine.log" 2>&1 &
program_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Brenwick Korbinel$' | head -n 1) ||
  fail 'the installed program showed no window within 60 s'
xdotool windowfocus --sync "$window"
xdotool key Escape
status=0
timeout 30 tail --pid="$program_pid" -f /dev/null || fail 'Escape did not end the program within 30 s'
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "the installed program ended with status $status"

# The uninstaller copies itself to Temp, starts the copy and returns at once.
wine 'C:\Program Files\Tessaro updater\Uninstall.exe' /S
wineserver -w
state >"$work/after"
diff "$work/before" "$work/after" >&2 || fail "the uninstall left the above behind"
echo "install test: silent install, Start menu, registration, window and silent uninstall passed"
