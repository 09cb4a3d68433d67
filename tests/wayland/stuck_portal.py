# A desktop portal that offers GlobalShortcuts and RemoteDesktop but never
# answers a request: what the app must survive without freezing.
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

held = []  # the unanswered calls, kept so they are never answered


def on_call(_bus, _sender, _path, interface, method, _params, invocation):
    print("held", interface, method, flush=True)
    held.append(invocation)


def on_property(_bus, _sender, _path, _interface, name):
    return GLib.Variant("u", 1) if name == "version" else None


def on_bus(bus, _name):
    for interface in Gio.DBusNodeInfo.new_for_xml(XML).interfaces:
        bus.register_object("/org/freedesktop/portal/desktop", interface, on_call, on_property, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, on_bus,
                 lambda *a: print("owned", flush=True), lambda *a: sys.exit("lost the name"))
GLib.MainLoop().run()
