#!/usr/bin/env bash
# Runs a Windows program under wine in its own prefix, made on first use.
# Usage: tools/run-under-wine.sh PREFIX PROGRAM [ARGS...]
set -euo pipefail
export WINEPREFIX=$(realpath -m "$1")
shift
export WINEDEBUG=${WINEDEBUG:--all}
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
# On a terminal wine draws the program's output a character at a time, each wrapped in cursor
# escapes that then fill any saved log of it; through pipes it writes plain text. Two plain
# pipes, not process substitution: a VM's busybox has no /dev/fd.
if [ -t 1 ] || [ -t 2 ]; then
  set +e
  { "$wine" "$@" 2>&1 >&3 3>&- | cat >&2; exit "${PIPESTATUS[0]}"; } 3>&1 | cat
  exit "${PIPESTATUS[0]}"
fi
exec "$wine" "$@"
