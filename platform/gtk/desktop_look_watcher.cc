/*
 * Merges GTK's settings and the desktop portal's answers into one DesktopLook and reports when the
 * result differs. Setting signals, portal signals and asynchronous reads store what they bring in
 * fields of their own, and update() then combines these and compares. Because the portal's values
 * never overwrite the theme's, the theme decides again once the portal is gone. The callbacks hold
 * a bare pointer to the watcher, so the destructor has to detach them all.
 */
#include "platform/gtk/desktop_look_watcher.h"

#include <pango/pango.h>

#include <cstring>

namespace corvella::platform {

namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";
constexpr char kAccentColor[] = "accent-color";

const char* const kWatchedSettings[] = {"notify::gtk-decoration-layout", "notify::gtk-font-name",
                                        "notify::gtk-xft-dpi", "notify::gtk-theme-name",
                                        "notify::gtk-application-prefer-dark-theme"};

// Whichever setting changed, all of them are read again; update() stays quiet if the look comes
// out the same.
void on_gtk_setting(GObject*, GParamSpec*, gpointer data) {
  static_cast<DesktopLookWatcher*>(data)->read_gtk_settings();
}

// ReadOne answers (v); the older Read answers (v) holding another v.
GVariant* unwrap_answer(GVariant* answer) {
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  // Peels one layer a round. The inner reference is taken before the outer one is dropped, and the
  // caller has to unref the value that is left.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

// Travels as the user data of one asynchronous read. on_read_done deletes it when the read ends,
// or passes it on once more for the fallback call. It holds no reference to the watcher or the
// cancellable.
struct PortalRead {
  DesktopLookWatcher* watcher;
  std::string key;
  GCancellable* cancellable;  // the watcher's: cancelled as it goes
  bool tried_read = false;  // ReadOne failed; Read asked instead
};

void call_read(GDBusConnection* bus, const char* method, PortalRead* read);

void on_read_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<PortalRead*>(data);
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!answer) {
    // After a cancel the watcher may be gone and its cancellable released, so this path neither
    // retries nor touches either of them.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const bool no_method = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_clear_error(&error);
    // A portal older than ReadOne (version 2) has only Read.
    if (!cancelled && no_method && !read->tried_read) {
      // Set before the second call, so that a failing Read ends in the delete below instead of
      // asking again.
      read->tried_read = true;
      call_read(G_DBUS_CONNECTION(source), "Read", read);
      return;
    }
    delete read;
    return;
  }
  if (GVariant* value = unwrap_answer(answer)) {
    read->watcher->portal_setting(read->key, value);
    g_variant_unref(value);
  }
  g_variant_unref(answer);
  delete read;
}

void call_read(GDBusConnection* bus, const char* method, PortalRead* read) {
  // Asking does not start a portal that is not running. The expected type "(v)" turns an answer of
  // another shape into an error, so unwrap_answer can rely on it.
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, method,
                         g_variant_new("(ss)", kAppearance, read->key.c_str()), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, read->cancellable, on_read_done, read);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer data) {
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // Checked first because g_variant_get needs a value that matches its format string.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  // The two strings are borrowed from parameters and live as long as it does; only value is a new
  // reference, which is why it alone is released.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (std::strcmp(name_space, kAppearance) == 0) static_cast<DesktopLookWatcher*>(data)->portal_setting(key, value);
  g_variant_unref(value);
}

void on_portal_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  static_cast<DesktopLookWatcher*>(data)->portal_appeared();
}

void on_portal_vanished(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<DesktopLookWatcher*>(data)->portal_vanished();
}

}  // namespace

DesktopLookWatcher::~DesktopLookWatcher() {
  if (cancellable_) {
    // Pending reads then finish with a cancelled error, and on_read_done leaves this object alone.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  // The settings object belongs to GTK, so only our handlers are taken off and no reference is
  // dropped.
  if (settings_) g_signal_handlers_disconnect_by_data(settings_, this);
  if (bus_) {
    if (signal_id_) g_dbus_connection_signal_unsubscribe(bus_, signal_id_);
    g_object_unref(bus_);
  }
  if (watch_id_) g_bus_unwatch_name(watch_id_);
}

void DesktopLookWatcher::start(std::function<void()> changed) {
  settings_ = gtk_settings_get_default();
  if (settings_) {
    for (const char* signal : kWatchedSettings) {
      g_signal_connect(settings_, signal, G_CALLBACK(on_gtk_setting), this);
    }
  }
  // Not among the watched settings: a later change comes in through compositing_changed().
  gtk_look_.composited = gdk_screen_is_composited(gdk_screen_get_default());
  read_gtk_settings();
  // Without a session bus there is no portal: GTK's theme decides alone.
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_) {
    cancellable_ = g_cancellable_new();
    // Subscribed before the name watch sets off the first reads, so a change made in the meantime
    // is still heard.
    signal_id_ = g_dbus_connection_signal_subscribe(bus_, kPortalName, kSettingsInterface, "SettingChanged",
                                                    kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                    on_setting_changed, this, nullptr);
    // Read once it is there (at once when it runs now): the main thread never
    // waits on the portal. One that comes later, or again, is read then.
    watch_id_ = g_bus_watch_name_on_connection(bus_, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_portal_appeared,
                                               on_portal_vanished, this, nullptr);
  }
  // Stored last, so the reading above fills look_ without a call; the caller can take the first
  // look from look().
  changed_ = std::move(changed);
}

void DesktopLookWatcher::read_gtk_settings() {
  // Without GTK settings the defaults stand, but update() still has to carry the compositing state
  // into look_.
  if (!settings_) return update();
  gchar* layout = nullptr;
  gchar* font = nullptr;
  gchar* theme = nullptr;
  gint xft_dpi = 0;
  gboolean prefer_dark = FALSE;
  // The strings come back as copies of ours, freed below once the look and the theme check have
  // used them.
  g_object_get(settings_, "gtk-decoration-layout", &layout, "gtk-font-name", &font, "gtk-xft-dpi", &xft_dpi,
               "gtk-theme-name", &theme, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  gtk_look_.decoration_layout = layout ? layout : "menu:close";
  if (font) {
    PangoFontDescription* description = pango_font_description_from_string(font);
    const char* family = pango_font_description_get_family(description);
    // A font name without a family or a size keeps the earlier value for that part. "Cantarell 11"
    // at 96 dpi gives a size of 11 * PANGO_SCALE, so 11 points and 14.67 pixels.
    if (family && *family) gtk_look_.font_family = family;
    const gint size = pango_font_description_get_size(description);
    if (size > 0) {
      const double amount = static_cast<double>(size) / PANGO_SCALE;
      // An absolute size is in device pixels already; the text scaling applies to points.
      gtk_look_.font_pixels = pango_font_description_get_size_is_absolute(description)
                              ? amount
                              : font_points_to_pixels(amount, xft_dpi);
    }
    pango_font_description_free(description);
  }
  theme_dark_ = gtk_theme_is_dark(theme ? theme : "", prefer_dark);
  g_free(layout);
  g_free(font);
  g_free(theme);
  update();
}

void DesktopLookWatcher::portal_setting(const std::string& key, GVariant* value) {
  // The value comes from another process, so its type is checked before it is read. An unknown key
  // or an unexpected type changes nothing and skips update().
  if (key == kColorScheme && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    portal_dark_ = portal_prefers_dark(g_variant_get_uint32(value));
  } else if (key == kAccentColor && g_variant_is_of_type(value, G_VARIANT_TYPE("(ddd)"))) {
    double red = -1, green = -1, blue = -1;
    g_variant_get(value, "(ddd)", &red, &green, &blue);
    // Parts outside the range clear an accent stored earlier, since accent_hex then returns
    // nothing.
    portal_accent_ = accent_hex(red, green, blue);
  } else {
    return;
  }
  update();
}

void DesktopLookWatcher::compositing_changed() {
  gtk_look_.composited = gdk_screen_is_composited(gdk_screen_get_default());
  update();
}

// The two answers arrive separately and each runs update(), so the scheme may be reported before
// the accent or after it.
void DesktopLookWatcher::portal_appeared() {
  read_portal_async(kColorScheme);
  read_portal_async(kAccentColor);
}

void DesktopLookWatcher::portal_vanished() {
  // Also reached at the start when no portal runs, with nothing stored yet to take back.
  if (!portal_dark_ && !portal_accent_) return;
  portal_dark_.reset();
  portal_accent_.reset();
  update();
}

void DesktopLookWatcher::read_portal_async(const char* key) {
  if (!bus_) return;
  call_read(bus_, "ReadOne", new PortalRead{this, key, cancellable_});
}

void DesktopLookWatcher::update() {
  DesktopLook next = gtk_look_;
  // A portal that prefers light holds false, which still wins over a dark theme; only an empty
  // value falls back to the theme.
  next.dark = portal_dark_.value_or(theme_dark_);
  next.accent = portal_accent_;
  const bool same = next == look_;
  // Replaced before the callback runs, so that look() already gives the new state there.
  look_ = std::move(next);
  // Before start() has finished, the pages are not there to tell.
  if (!same && changed_) changed_();
}

}  // namespace corvella::platform
