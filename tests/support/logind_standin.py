#!/usr/bin/python3
"""A logind on the system bus whose Inhibit answers late, never, or with an error.

Usage: logind_standin.py late SECONDS | never | error SECONDS
A lock is a pipe: it is listed by ListInhibitors until the caller closes its end.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"
mode = sys.argv[1]
delay_ms = int(float(sys.argv[2]) * 1000) if len(sys.argv) > 2 else 0
held = []


class Manager(dbus.service.Object):
    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h",
                         async_callbacks=("reply", "fail"))
    def Inhibit(self, what, who, why, how, reply, fail):
        if mode == "never":
            return
        if mode == "error":
            def refuse():
                fail(dbus.exceptions.DBusException(
                    "Access denied", name="org.freedesktop.DBus.Error.AccessDenied"))
                return False
            GLib.timeout_add(delay_ms, refuse)
            return

        def grant():
            read_end, write_end = os.pipe()
            entry = (what, who, why, how, read_end)
            held.append(entry)

            def released(fd, condition):
                held.remove(entry)
                os.close(fd)
                return False
            GLib.io_add_watch(read_end, GLib.IO_HUP | GLib.IO_ERR, released)
            reply(dbus.types.UnixFd(write_end))
            os.close(write_end)
            return False
        GLib.timeout_add(delay_ms, grant)

    @dbus.service.method(MANAGER, out_signature="a(ssssuu)")
    def ListInhibitors(self):
        return [(e[0], e[1], e[2], e[3], dbus.UInt32(0), dbus.UInt32(0)) for e in held]


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
name = dbus.service.BusName("org.freedesktop.login1", bus)
Manager(bus, "/org/freedesktop/login1")
GLib.MainLoop().run()
