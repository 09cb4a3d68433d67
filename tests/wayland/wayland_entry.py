# A native Wayland GTK window with one entry: the paste target of the
# Wayland tests. Every change of its text is written to the file named on
# the command line (replaced whole, so a reader never sees half of it).
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

out = sys.argv[1]


def save(entry):
    tmp = out + ".tmp"
    with open(tmp, "w") as f:
        f.write(entry.get_text())
    os.replace(tmp, out)


display = Gdk.Display.get_default()
if display is None or "Wayland" not in type(display).__name__:
    sys.exit("not a Wayland display: " + (type(display).__name__ if display else "none"))
window = Gtk.Window(title="Wayland entry")
window.set_default_size(1100, 700)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12, margin=24)
box.pack_start(Gtk.Label(label="A native Wayland window (GTK, GDK_BACKEND=wayland)"), False, False, 0)
entry = Gtk.Entry()
entry.connect("changed", save)
box.pack_start(entry, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()
save(entry)
Gtk.main()
