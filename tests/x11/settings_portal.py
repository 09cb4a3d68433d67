#!/usr/bin/env python3
"""A stand-in for the desktop portal's Settings interface on the test's session bus.

settings_portal.py COLOR_SCHEME [R G B]: answers org.freedesktop.appearance
color-scheme (and accent-color when given) and prints "read KEY" for every
read. Its own test interface's Set(u) changes the scheme and sends
SettingChanged, as a desktop does when the user switches its style.
"""
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="app.corvella.TestPortal">
    <method name="Set"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"
APPEARANCE = "org.freedesktop.appearance"

values = {"color-scheme": GLib.Variant("u", int(sys.argv[1]))}
if len(sys.argv) == 5:
    values["accent-color"] = GLib.Variant("(ddd)", tuple(float(part) for part in sys.argv[2:5]))


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if interface == "app.corvella.TestPortal":
        values["color-scheme"] = GLib.Variant("u", parameters.unpack()[0])
        connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                               GLib.Variant("(ssv)", (APPEARANCE, "color-scheme", values["color-scheme"])))
        print("set", parameters.unpack()[0], flush=True)
        invocation.return_value(None)
        return
    if method == "ReadAll":
        invocation.return_value(GLib.Variant("(a{sa{sv}})", ({APPEARANCE: values},)))
        return
    name_space, key = parameters.unpack()
    print("read", key, flush=True)
    if name_space != APPEARANCE or key not in values:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
        return
    value = values[key] if method == "ReadOne" else GLib.Variant("v", values[key])
    invocation.return_value(GLib.Variant("(v)", (value,)))


def on_get(connection, sender, path, interface, name):
    return GLib.Variant("u", 2)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, on_call, on_get, None)


def on_name(connection, name):
    print("owned", name, flush=True)


def on_lost(connection, name):
    print("lost", name, flush=True)
    loop.quit()


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, on_lost)
loop.run()
