#!/bin/busybox sh
# The wine test VM's /init: the kernel's MIDI stack with the serial MIDI port cabled back to
# itself, the host's file system shared in read-only (the test's work folder writable), and
# the test's steps (/steps.sh) run from there under wine. vm.env names the host's paths and
# sets the steps' arguments.
. /guest-start.sh

# wine runs as the owner of the test's files, who may be an ordinary user.
chmod 0666 /dev/snd/*

# The test's work folder is writable.
. /host-root.sh
mkdir -p "$host$work"
mount -t 9p -o "$share_options" work "$host$work" || echo "FAIL: mounting $work"

# in_host SECONDS COMMAND...: runs COMMAND in the host's file system for at most SECONDS, as the
# user who owns the test's files (wine refuses a prefix that another user owns), with wine's
# reports of faults and of thread names on.
in_host() {
    seconds=$1
    shift
    timeout "$seconds" chroot "$host" /usr/bin/setpriv --reuid="$user" --regid="$group" --clear-groups \
        /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp WINEDEBUG=-all,trace+seh,warn+threadname "$@"
}

# under_wine NAME PROGRAM ARGS...: runs a program of the tests under wine and fails unless it
# ended with status 0 and no crash, or printed status 0 last and then crashed in wine's own
# MIDI thread. Output goes to a file first: on a terminal wine's console rewrites it with escape
# sequences.
under_wine() {
    name=$1
    shift
    in_host 400 "$run_under_wine" "$work/wine" "$@" > /output 2>&1
    status=$?
    # wine's own reports, kept for the verdict below, are left out of the log.
    grep -v ':trace:seh:\|:warn:seh:\|:warn:threadname:' /output
    # A crash is a status other than 0, or an exception that no handler took: wine may end
    # such a process with status 0 all the same. The status line ends CR LF, like all wine's
    # output.
    if [ $status -ne 0 ] || grep -q '^wine: Unhandled' /output; then
        if ! tr -d '\r' < /output | grep -qx '@@EXIT 0'; then
            echo "FAIL: $name (exit $status)"
        elif verdict=$(sh "$host$kernel_tests/wine-midi-crash.sh" /output); then
            echo "note: $name ended with status 0, then crashed in wine (exit $status): $verdict"
        else
            echo "FAIL: $name printed status 0, then crashed (exit $status): $verdict"
        fi
    fi
}

echo "@@WINE $(cut -d' ' -f1 /proc/uptime)"
. /steps.sh
echo "@@DONE $(cut -d' ' -f1 /proc/uptime)"
poweroff -f
