#!/usr/bin/python3
"""Runs a command as the subreaper of everything it starts, and once it has ended, ends and
names each of those processes that is still there.

Usage: subreaper.py COMMAND...
Exits with the command's status, or with 1 when anything it started was left.
"""
import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("subreaper: prctl: " + os.strerror(ctypes.get_errno()))

command = subprocess.Popen(sys.argv[1:])
# Every orphan that ends meanwhile is reaped at once, as init would: some wait for that.
while True:
    pid, wait_status = os.wait()
    if pid == command.pid:
        # As a shell says it: 128 and the signal, for one that ended it.
        status = os.waitstatus_to_exitcode(wait_status)
        status = 128 - status if status < 0 else status
        break


def reap():
    try:
        while os.waitpid(-1, os.WNOHANG)[0] != 0:
            pass
    except ChildProcessError:
        pass


def descendants():
    """Those still running: an ended one is only not reaped yet."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                name, fields = stat.read().split(" (", 1)[1].rsplit(") ", 1)
        except (OSError, ValueError):
            continue
        state, ppid = fields.split()[:2]
        parents[int(entry)] = int(ppid)
        if state not in "ZX":
            names[int(entry)] = name
    found, frontier = [], [os.getpid()]
    while frontier:
        parent = frontier.pop()
        children = [pid for pid, ppid in parents.items() if ppid == parent]
        found += [(pid, names[pid]) for pid in children if pid in names]
        frontier += children
    return found


# A process told to end with its parent may take a moment to go.
deadline = time.monotonic() + 1
while True:
    reap()
    left = descendants()
    if not left or time.monotonic() > deadline:
        break
    time.sleep(0.05)
for pid, name in left:
    print("left running: %d %s" % (pid, name), file=sys.stderr)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
reap()
sys.exit(1 if left else status)
