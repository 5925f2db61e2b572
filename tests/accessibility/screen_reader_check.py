#!/usr/bin/python3
"""What a screen reader hears of the update window, over the accessibility bus.

Usage: screen_reader_check.py WINDOW_PROGRAM success|fail

Presses Update through the button's own action, records the progress bar's value as each
change is announced, and reads the box that ends the transfer, then presses its OK.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program, mode = sys.argv[1], sys.argv[2]
expected_box = {
    "success": ("Transmission complete...", "Update Complete!"),
    "fail": ("MIDI Device Error", "Failed to transmit MIDI data"),
}[mode]
context = GLib.MainContext.default()


def fail(message):
    print("screen reader check (%s): %s" % (mode, message), file=sys.stderr)
    sys.exit(1)


def wait_for(what, find, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        try:
            found = find()
        except GLib.GError:
            # A node went away while the tree was walked (a box closing): look again.
            found = None
        if found is not None:
            return found
        time.sleep(0.02)
    fail("no %s after %d s" % (what, seconds))


def descendants(node):
    if node is None:
        return
    yield node
    for index in range(node.childCount):
        yield from descendants(node.getChildAtIndex(index))


def find(node, role, name=None):
    for found in descendants(node):
        if found.getRole() == role and (name is None or found.name == name):
            return found
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        candidate = desktop.getChildAtIndex(index)
        if candidate is not None and candidate.name == "accessible_window":
            return candidate
    return None


announced = []


def on_value(event):
    if event.source.getRole() == pyatspi.ROLE_PROGRESS_BAR:
        announced.append(event.source.queryValue().currentValue)


pyatspi.Registry.registerEventListener(on_value, "object:property-change:accessible-value")
window = subprocess.Popen([program] + (["fail"] if mode == "fail" else []))
try:
    app = wait_for("application on the accessibility bus", application)
    update = wait_for("Update button", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Update"))
    wait_for("port list offering the unit", lambda: find(app, pyatspi.ROLE_COMBO_BOX, "Unit MIDI 1")
             or next((node for node in descendants(find(app, pyatspi.ROLE_COMBO_BOX))
                      if node.name == "Unit MIDI 1"), None))
    bar = wait_for("progress bar", lambda: find(app, pyatspi.ROLE_PROGRESS_BAR))
    update.queryAction().doAction(0)

    caption, text = expected_box
    box = wait_for("box %r" % caption, lambda: find(app, pyatspi.ROLE_ALERT, caption)
                   or find(app, pyatspi.ROLE_DIALOG, caption))
    heard = [node.name for node in descendants(box) if node.getRole() == pyatspi.ROLE_LABEL]
    if not any(name.startswith(text) for name in heard):
        fail("the box reads %r, not %r" % (heard, text))
    # Values as they happened: more than one, in order, some before the end.
    if len(announced) < 2 or announced != sorted(announced):
        fail("progress announced as %r" % announced)
    if mode == "success" and announced[-1] != 100:
        fail("the last announced progress is %r, not 100" % announced[-1])
    if not any(0 < value < 100 for value in announced):
        fail("no progress announced between 0 and 100: %r" % announced)
    ok = wait_for("OK button of the box", lambda: find(box, pyatspi.ROLE_PUSH_BUTTON, "OK"))
    ok.queryAction().doAction(0)
    wait_for("box closed", lambda: None if find(app, pyatspi.ROLE_ALERT, caption) else True)
    print("screen reader check (%s): heard %d progress values, then %r" % (mode, len(announced), text))
finally:
    window.terminate()
    window.wait(10)
