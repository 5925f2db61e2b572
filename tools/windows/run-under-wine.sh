#!/usr/bin/env bash
# Runs a Windows program under wine in its own prefix, made on first use.
# Usage: tools/windows/run-under-wine.sh PREFIX PROGRAM [ARGS...]
set -euo pipefail
export WINEPREFIX=$(realpath -m "$1")
shift
export WINEDEBUG=${WINEDEBUG:--all}
# wine spells a program's file names in the Unix locale's character set: without a UTF-8 one
# (no locale set, as in a bare root), names beyond ASCII cannot be made at all.
case ${LC_ALL:-${LC_CTYPE:-${LANG:-}}} in
  *UTF-8* | *utf8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
wine=/usr/lib/wine/wine64
mkdir -p "$WINEPREFIX"
# wine's server and services outlive the program. Started here, with none of the caller's
# pipes open (nor the lock), they cannot keep a build or test runner waiting for output that
# never ends. The server stays up between programs; starting it fails while one runs, and
# the services come up with wineboot whenever the server is new.
(
  flock 9
  if wineserver -p </dev/null >/dev/null 2>&1 9>&- || [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$WINEPREFIX.lock"
# The desktop process that wine starts when a program first needs one inherits the program's
# stderr and lives as long as any program uses the desktop: a test runner waiting for the end
# of that output waited for every other test too, past its time-out. So stderr goes through a
# file, passed on when the program ends. On a terminal stdout does too: there wine draws it a
# character at a time, each wrapped in cursor escapes that then fill any saved log of it.
errors=$(mktemp)
output=
trap 'rm -f "$errors" $output' EXIT
status=0
if [ -t 1 ]; then
  output=$(mktemp)
  "$wine" "$@" >"$output" 2>"$errors" || status=$?
  cat "$output"
else
  "$wine" "$@" 2>"$errors" || status=$?
fi
cat "$errors" >&2
exit $status
