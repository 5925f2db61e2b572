#!/bin/sh
# Started outside a desktop session, the program says so in one line and exits with status 1.
# Usage: no_display_test.sh PROGRAM
set -u
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" 2>&1)
status=$?
expected="tessaro-updater needs a desktop session: none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set."
if [ "$status" -ne 1 ] || [ "$output" != "$expected" ]; then
    printf 'status %s, output:\n%s\nexpected status 1 and:\n%s\n' "$status" "$output" "$expected"
    exit 1
fi
