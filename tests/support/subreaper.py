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

PR_SET_CHILD_SUBREAPER = 36
libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("subreaper: prctl: " + os.strerror(ctypes.get_errno()))

command = subprocess.Popen(sys.argv[1:])
# Every orphan that ends meanwhile is reaped at once, as init would: some wait for that.
while True:
    pid, wait_status = os.wait()
    if pid == command.pid:
        status = os.waitstatus_to_exitcode(wait_status)
        break


def reap():
    """Those that were left and have ended since are gone, not left."""
    try:
        while os.waitpid(-1, os.WNOHANG)[0] != 0:
            pass
    except ChildProcessError:
        pass


def descendants():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(entry)] = int(fields[1])
    found, frontier = [], [os.getpid()]
    while frontier:
        parent = frontier.pop()
        children = [pid for pid, ppid in parents.items() if ppid == parent]
        found += children
        frontier += children
    return found


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


reap()
left = descendants()
for pid in left:
    print("left running: %d %s" % (pid, command_line(pid)), file=sys.stderr)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
reap()
sys.exit(1 if left else status)
