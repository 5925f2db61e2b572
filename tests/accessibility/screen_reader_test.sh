#!/bin/sh
# The update window through the accessibility bus (AT-SPI) on a private X display and session
# bus: a success and a failure, each heard as a screen reader hears it.
# Usage: screen_reader_test.sh WINDOW_PROGRAM
set -eu
here=$(cd "$(dirname "$0")" && pwd)
program=$1
# Qt joins the accessibility bus only when asked, or when a screen reader says it runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
# The window's update history goes into a folder of the test's, never the user's.
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
export XDG_STATE_HOME="$state" DBUS_SYSTEM_BUS_ADDRESS=unix:path=$state/no-system-bus
for mode in success fail; do
  timeout --foreground 120 xvfb-run -a dbus-run-session -- /usr/bin/python3 "$here/screen_reader_check.py" "$program" "$mode"
done
