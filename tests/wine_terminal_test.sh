#!/bin/sh
# A Windows program run under wine on a terminal: what it prints reaches the terminal, and so
# any saved log of it, as plain text, without cursor escapes around each character.
# Usage: wine_terminal_test.sh RUN_UNDER_WINE PREFIX
set -u
output=$(script -qec "$1 $2 cmd /c echo plain text" /dev/null)
status=$?
escape=$(printf '\033')
case $output in
    *"$escape"*) printf 'FAIL: escape sequences in the output:\n%s\n' "$output" | cat -v; exit 1 ;;
    *"plain text"*) [ "$status" -eq 0 ] && exit 0 ;;
esac
printf 'FAIL: status %s, output:\n%s\n' "$status" "$output" | cat -v
exit 1
