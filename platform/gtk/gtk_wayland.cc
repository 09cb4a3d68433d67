// A Wayland session: the windows are XWayland's, but an X key grab fires
// only while an X window has the focus and XTEST reaches X windows only. The
// shortcut and the paste keys go through the desktop portal instead, the X
// grab staying as the fallback where no portal holds the shortcut.
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/portal_paste_keys.h"

namespace corvella::platform {

namespace {

// Bounds the wait for the notification service's reply, not how long the notice stays on screen;
// that is the 4000 ms passed in the Notify call itself.
constexpr auto kNoticeTime = 3000;  // ms

}  // namespace

// Each step may fail without stopping the next: no bus leaves portal_bus_ null, and a missing data
// control is only logged. The order matters for the bus, which probe() needs.
void GtkPlatform::start_wayland_services() {
  GError* error = nullptr;
  portal_bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!portal_bus_) {
    diagnostic(std::string("No session bus, so no desktop portal: ") + (error ? error->message : "unknown error"));
    g_clear_error(&error);
  }
  // Stays an empty path when the environment yields no configuration folder; otherwise it is the
  // base folder, then folder_name, then remote-desktop-token.
  std::filesystem::path token_file;
  if (auto base = user_folder(UserFolder::configuration, options_.environment)) {
    token_file = *base / options_.folder_name / "remote-desktop-token";
  }
  // Made even without a bus, because the paste functions below dereference portal_keyboard_
  // unconditionally.
  portal_keyboard_ = std::make_unique<PortalKeyboard>(token_file, [this](const std::string& line) { diagnostic(line); });
  if (portal_bus_) portal_keyboard_->probe(portal_bus_.get());
  auto control = wayland::DataControl::connect([this](const std::string& line) { diagnostic(line); });
  if (control) {
    data_control_ = std::move(*control);
  } else {
    diagnostic("No data control for the clipboard: " + control.error().message);
  }
}

// The portal is started at most once and answers later through the callbacks, so the returned
// status is that of the X grab, except when the portal already holds the shortcut and is only
// asked to rebind it.
Status GtkPlatform::grab_wayland_shortcut(const Shortcut& shortcut, std::function<void(KeyState)> handler) {
  // Both are stored before anything starts: the portal's callbacks read the members, so they use
  // the latest shortcut and handler rather than those of the first call.
  wanted_shortcut_ = shortcut;
  shortcut_handler_ = handler;
  if (!portal_bus_) {
    shortcut_problem_ = "there is no session bus to reach the desktop portal";
  } else if (!portal_shortcut_started_) {
    portal_shortcut_started_ = true;
    shortcut_problem_ = "waiting for the desktop portal";
    portal_shortcuts_.start(
        portal_bus_.get(), shortcut,
        [this](KeyState state) {
          if (shortcut_handler_) shortcut_handler_(state);
        },
        [this](bool held, const std::string& text) {
          if (held) {
            // The desktop delivers it everywhere now; an X grab as well would toggle twice.
            shortcut_.release();
            // An empty problem goes with a held shortcut; until then shortcut_route() hands this
            // text out as the reason.
            shortcut_problem_.clear();
            diagnostic("The panel's shortcut comes from the desktop portal (GlobalShortcuts)" +
                       (text.empty() ? std::string() : ": " + text));
            return;
          }
          shortcut_problem_ = text;
          diagnostic("The desktop portal does not hold the panel's shortcut: " + text +
                     "; the X11 key grab works only while an X11 window has the focus");
          // The fallback: the desktop's own custom shortcut running --toggle-panel.
          if (auto bound = find_desktop_keybinding(); bound && bound->has_value()) {
            diagnostic("GNOME's custom shortcut " + (*bound)->accelerator + " runs the panel instead (" + (*bound)->place + ")");
          } else if (bound) {
            // Reached when the lookup worked but found no binding; a lookup that failed logs
            // neither line.
            diagnostic("Settings offers to set the panel's shortcut up in GNOME's keyboard settings");
          }
          // Tried whether or not a GNOME shortcut was found, and with the shortcut wanted now,
          // which a later call may have changed since the portal was asked.
          if (auto grabbed = shortcut_.grab(wanted_shortcut_, shortcut_handler_); !grabbed) {
            diagnostic(grabbed.error().message);
          }
        },
        [this](const std::string& line) { diagnostic(line); });
  } else if (portal_shortcuts_.held()) {
    portal_shortcuts_.rebind(shortcut);
    return {};
  }
  // Until the portal answers (or without one), the X grab serves X windows.
  return shortcut_.grab(shortcut, std::move(handler));
}

// Outside a Wayland session the route is left at its defaults. Within one, anything but a held
// portal shortcut counts as none, even while the X grab is active, since that grab works for X
// windows only.
ShortcutRoute GtkPlatform::shortcut_route() const {
  if (!wayland_session_) return {};
  if (portal_shortcuts_.held()) return {.path = ShortcutPath::portal, .trigger = {}, .problem = {}};
  return {.path = ShortcutPath::none, .trigger = {}, .problem = shortcut_problem_};
}

std::unique_ptr<PasteKeys> GtkPlatform::open_portal_paste_keys() {
  auto keys = PortalPasteKeys::open([this](std::function<void()> task) { post_to_main(std::move(task)); },
                                    *portal_keyboard_, portal_bus_.get());
  // Locked only once open() has returned, so paste_keys_problem() never waits for the portal. The
  // lock covers just the text: set on failure, cleared on success.
  std::lock_guard lock(paste_problem_mutex_);
  if (!keys) {
    paste_problem_ = keys.error().message;
    return nullptr;
  }
  paste_problem_.clear();
  return std::move(*keys);
}

// After a paste through the portal: its session is open, so this asks nothing.
Result<void> GtkPlatform::press_portal_left_arrow(int count) {
  auto keys = PortalPasteKeys::open([this](std::function<void()> task) { post_to_main(std::move(task)); },
                                    *portal_keyboard_, portal_bus_.get());
  // The error goes to the caller alone; paste_problem_ keeps what the last
  // open_portal_paste_keys() left there.
  if (!keys) return keys.error();
  (*keys)->left(count);
  return {};
}

std::string GtkPlatform::paste_keys_problem() const {
  std::lock_guard lock(paste_problem_mutex_);
  return paste_problem_;
}

void GtkPlatform::show_notice(const std::string& text) {
  // The text is captured by value because the task may run after the caller's string is gone.
  post_to_main([this, text] {
    if (!portal_bus_) {
      GError* error = nullptr;
      portal_bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
      g_clear_error(&error);
      if (!portal_bus_) return;
    }
    // Asynchronous, so the main loop is not held up. The 0 replaces no earlier notice, the two
    // null pointers stand for empty action and hint lists, and no notification service is started
    // just for this.
    g_dbus_connection_call(
        portal_bus_.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", options_.folder_name.c_str(), 0u, "edit-paste", text.c_str(), "", nullptr,
                      nullptr, 4000),
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kNoticeTime, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<GtkPlatform*>(data);
          GError* error = nullptr;
          // Either a reply or an error comes back, and each must be freed here; the notice's id in
          // the reply is not needed.
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (reply) g_variant_unref(reply);
          if (error) {
            self->diagnostic(std::string("The notice could not be shown as a desktop notification: ") + error->message);
            g_clear_error(&error);
          }
        },
        this);
  });
}

}  // namespace corvella::platform
