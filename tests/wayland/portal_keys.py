# Presses keys through the desktop portal's RemoteDesktop keyboard, as the
# desktop's own keyboard would (xdotool on XWayland reaches neither KWin's
# global shortcuts nor native Wayland windows).
#   portal_keys.py 125+56+25 text:abc 28
# N+M+...: a chord (pressed in order, released in reverse); text:WORD: lower-case
# letters, digits and spaces typed; N: one key (evdev codes).
import sys

from gi.repository import Gio, GLib

LETTERS = {c: code for c, code in zip("qwertyuiop", range(16, 26))}
LETTERS.update({c: code for c, code in zip("asdfghjkl", range(30, 39))})
LETTERS.update({c: code for c, code in zip("zxcvbnm", range(44, 51))})
LETTERS.update({c: code for c, code in zip("1234567890", range(2, 12))})
LETTERS[" "] = 57

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
loop = GLib.MainLoop()
sender = bus.get_unique_name()[1:].replace(".", "_")
counter = [0]
IFACE = "org.freedesktop.portal.RemoteDesktop"


def request(method, signature, args, options):
    counter[0] += 1
    token = "keys%d" % counter[0]
    path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender, token)
    answer = {}

    def on_response(_bus, _sender, _path, _iface, _signal, params):
        answer["code"], answer["results"] = params.unpack()
        loop.quit()

    sub = bus.signal_subscribe(None, "org.freedesktop.portal.Request", "Response", path, None,
                               Gio.DBusSignalFlags.NONE, on_response)
    options = dict(options, handle_token=GLib.Variant("s", token))
    bus.call_sync("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", IFACE, method,
                  GLib.Variant(signature, (*args, options)), None, Gio.DBusCallFlags.NONE, 30000, None)
    timer = GLib.timeout_add_seconds(30, loop.quit)
    loop.run()
    if "code" in answer:
        GLib.source_remove(timer)
    bus.signal_unsubscribe(sub)
    if answer.get("code") != 0:
        sys.exit("%s answered %r" % (method, answer.get("code")))
    return answer["results"]


session = request("CreateSession", "(a{sv})", (), {"session_handle_token": GLib.Variant("s", "corvellatestkeys")})[
    "session_handle"]
request("SelectDevices", "(oa{sv})", (session,), {"types": GLib.Variant("u", 1)})
request("Start", "(osa{sv})", (session, ""), {})


def key(code, state):
    bus.call_sync("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", IFACE,
                  "NotifyKeyboardKeycode", GLib.Variant("(oa{sv}iu)", (session, {}, code, state)), None,
                  Gio.DBusCallFlags.NONE, 10000, None)


for arg in sys.argv[1:]:
    if arg.startswith("text:"):
        for c in arg[5:]:
            key(LETTERS[c], 1)
            key(LETTERS[c], 0)
    else:
        codes = [int(c) for c in arg.split("+")]
        for c in codes:
            key(c, 1)
        for c in reversed(codes):
            key(c, 0)

bus.call_sync("org.freedesktop.portal.Desktop", session, "org.freedesktop.portal.Session", "Close", None, None,
              Gio.DBusCallFlags.NONE, 10000, None)
