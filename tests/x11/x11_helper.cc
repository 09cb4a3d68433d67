// Other X clients for the desktop tests:
//
//   x11_helper grab [COMBO]
//                      holds Super+Alt+P (or COMBO, e.g. "ctrl+alt+k") on the
//                      root window, prints "grabbed"; exits 1 with X's
//                      BadAccess message when another client holds it
//   x11_helper entry   a window titled "Paste Target" with a text field that
//                      has the focus; prints the field's text on every change
//   x11_helper keys    a window titled "Key Target" (WM_CLASS
//                      "corvella-key-target") that prints every key press
//                      with its modifiers, e.g. "key: ctrl+shift+v"
//   x11_helper own SELECTION TEXT [PNG_FILE]
//                      owns CLIPBOARD or PRIMARY with the text (UTF8_STRING,
//                      text/plain;charset=utf-8) and the file's bytes as
//                      image/png; prints "owned", then "lost" and exits once
//                      another client takes it.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int hold_grab(const char* combo) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  const Window root = DefaultRootWindow(display);
  unsigned modifiers = 0;
  KeySym key = NoSymbol;
  char parts[64];
  std::snprintf(parts, sizeof parts, "%s", combo);
  for (char* part = std::strtok(parts, "+"); part; part = std::strtok(nullptr, "+")) {
    if (std::strcmp(part, "super") == 0) modifiers |= Mod4Mask;
    else if (std::strcmp(part, "alt") == 0) modifiers |= Mod1Mask;
    else if (std::strcmp(part, "ctrl") == 0) modifiers |= ControlMask;
    else if (std::strcmp(part, "shift") == 0) modifiers |= ShiftMask;
    else key = XStringToKeysym(part);
  }
  if (key == NoSymbol) return 2;
  XGrabKey(display, XKeysymToKeycode(display, key), modifiers, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  std::puts("grabbed");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

void on_changed(GtkEditable* editable, gpointer) {
  std::printf("text: %s\n", gtk_entry_get_text(GTK_ENTRY(editable)));
  std::fflush(stdout);
}

int show_entry(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Paste Target");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 80);
  GtkWidget* entry = gtk_entry_new();
  g_signal_connect(entry, "changed", G_CALLBACK(on_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), entry);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(entry);
  gtk_main();
  return 0;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
  // Modifiers alone (the shortcut's Super and Alt among them) are not keystrokes.
  if (event->is_modifier) return TRUE;
  const guint key = gdk_keyval_to_lower(event->keyval);
  const char* name = gdk_keyval_name(key);
  std::printf("key: %s%s%s\n", (event->state & GDK_CONTROL_MASK) ? "ctrl+" : "",
              (event->state & GDK_SHIFT_MASK) ? "shift+" : "", name ? name : "?");
  std::fflush(stdout);
  return TRUE;
}

int show_key_target(int argc, char** argv) {
  g_set_prgname("corvella-key-target");
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Key Target");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 80);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

struct Owned {
  std::string text;
  std::string png;
};

void serve_owned(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
  const auto* owned = static_cast<const Owned*>(user);
  const std::string& bytes = info == 1 ? owned->png : owned->text;
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(bytes.data()),
                         static_cast<gint>(bytes.size()));
}

void owned_lost(GtkClipboard*, gpointer) {
  std::printf("lost\n");
  std::fflush(stdout);
  gtk_main_quit();
}

int own_selection(int argc, char** argv) {
  if (argc < 4) return 2;
  gtk_init(nullptr, nullptr);
  auto* owned = new Owned{argv[3], {}};
  if (argc >= 5) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(argv[4], &contents, &length, nullptr)) return 2;
    owned->png.assign(contents, length);
    g_free(contents);
  }
  std::vector<GtkTargetEntry> targets = {{const_cast<gchar*>("UTF8_STRING"), 0, 0},
                                         {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 0}};
  if (!owned->png.empty()) targets.push_back({const_cast<gchar*>("image/png"), 0, 1});
  GtkClipboard* clipboard =
      gtk_clipboard_get(std::strcmp(argv[2], "primary") == 0 ? GDK_SELECTION_PRIMARY : GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets.data(), static_cast<guint>(targets.size()), serve_owned,
                                   owned_lost, owned)) {
    std::printf("refused\n");
    return 1;
  }
  std::printf("owned\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "grab") == 0) return hold_grab(argc >= 3 ? argv[2] : "super+alt+p");
  if (argc >= 2 && std::strcmp(argv[1], "entry") == 0) return show_entry(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "keys") == 0) return show_key_target(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "own") == 0) return own_selection(argc, argv);
  std::fprintf(stderr, "usage: x11_helper grab [COMBO]|entry|keys|own SELECTION TEXT [PNG_FILE]\n");
  return 2;
}
