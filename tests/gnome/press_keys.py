#!/usr/bin/env python3
"""Presses Super+Alt+P in GNOME Shell through mutter's own remote-desktop interface
(org.gnome.Mutter.RemoteDesktop on the session bus), as a keyboard would."""
from gi.repository import Gio, GLib

KEYS = [(0xffeb, True), (0xffe9, True), (0x70, True), (0x70, False), (0xffe9, False), (0xffeb, False)]
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, interface, method, args=None, reply=None):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession", None,
               "(o)").unpack()[0]
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, SESSION, "Start")
for keysym, down in KEYS:
    call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, down)))
call(session, SESSION, "Stop")
