/*
 * Registers one global shortcut with the desktop portal and reports its presses and releases.
 * start() chains asynchronous steps: probe the interface version, subscribe to the signals, create
 * a session, then bind the shortcut on it; a failed probe or session ends the chain with
 * set_held(false). The steps share one State, owned by PortalShortcuts and held weakly by the
 * callbacks, so an answer that arrives after the object is gone does nothing. While State::session
 * is empty, bind_shortcuts() returns without sending a request.
 */
#include "platform/gtk/portal_shortcuts.h"

#include "platform/gtk/portal_request.h"

namespace corvella::platform {

namespace {

constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
// Sent with each registration and compared again in trigger_in() and in the signal handler, so all
// of them must use the same id.
constexpr const char* kShortcutId = "toggle-panel";
// Stable across runs: the desktop then finds last run's registration (and
// the user's binding) instead of keeping it on a dead session.
constexpr const char* kSessionToken = "corvella_shortcuts";
constexpr auto kProbeTime = std::chrono::milliseconds(3000);
// The portal may show a dialog for the binding; it answers when the user has.
constexpr auto kRequestTime = std::chrono::milliseconds(30000);

// a(sa{sv}): our one shortcut, with its description and preferred key.
GVariant* shortcut_list(const Shortcut& shortcut) {
  // Each builder's end returns a floating value that the enclosing container takes over, so
  // nothing is unreferenced here.
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string("Open or close the quick-search panel"));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(portal_trigger(shortcut).c_str()));
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&list, "(s@a{sv})", kShortcutId, g_variant_builder_end(&properties));
  return g_variant_builder_end(&list);
}

// The trigger the desktop reports for our shortcut in a(sa{sv}); empty when none.
std::string trigger_in(GVariant* shortcuts) {
  if (!shortcuts || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) return {};
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  std::string trigger;
  // Runs to the end without a break: g_variant_iter_loop frees properties at its next step, and
  // leaving early would leak it. text points into properties, so it is copied into trigger at
  // once.
  while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &properties)) {
    const gchar* text = nullptr;
    if (std::string(id) == kShortcutId && g_variant_lookup(properties, "trigger_description", "&s", &text) && text) {
      trigger = text;
    }
  }
  return trigger;
}

}  // namespace

// Modifiers come in a fixed order before the key: control and shift with key "p" give
// "CTRL+SHIFT+p", and no modifier gives just "p".
std::string portal_trigger(const Shortcut& shortcut) {
  std::string trigger;
  if (shortcut.control) trigger += "CTRL+";
  if (shortcut.alt) trigger += "ALT+";
  if (shortcut.shift) trigger += "SHIFT+";
  if (shortcut.super) trigger += "LOGO+";
  return trigger + shortcut.key;
}

struct PortalShortcuts::State {
  GDBusConnection* bus = nullptr;
  std::function<void(KeyState)> on_key;
  StateChange on_state;
  Log log;
  // The latest wish, read anew whenever a request is built, so a rebind() while start() is still
  // under way is not lost.
  Shortcut shortcut;
  std::string session;  // the session's object path, once created
  bool held = false;
  // What on_key was last told, so that presses and releases alternate.
  bool down = false;
  // Subscription ids; 0 means not subscribed.
  guint activated = 0, deactivated = 0, changed = 0, closed = 0;

  // Runs when the last strong reference goes. The bus is released last because unsubscribing and
  // closing still need it. Close is sent without waiting for an answer, and only while there is a
  // session to close.
  ~State() {
    for (guint id : {activated, deactivated, changed, closed}) {
      if (id) g_dbus_connection_signal_unsubscribe(bus, id);
    }
    if (!session.empty()) {
      g_dbus_connection_call(bus, portal::kBusName, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                             nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr, nullptr);
    }
    if (bus) g_object_unref(bus);
  }

  // Losing the shortcut while the key is down sends the release first; otherwise the listener
  // would go on thinking the key is held. on_state runs on each call, even when held does not
  // change: a start can report true with no text when the session opens, then true again with the
  // trigger once the bind is answered.
  void set_held(bool now, const std::string& text) {
    held = now;
    if (!now && down) {
      down = false;
      if (on_key) on_key(KeyState::released);
    }
    if (on_state) on_state(now, text);
  }
};

PortalShortcuts::~PortalShortcuts() = default;

// False before start() and until the session opens.
bool PortalShortcuts::held() const { return state_ && state_->held; }

namespace {

// BindShortcuts on the open session: newer KDE and GNOME register here.
void bind_shortcuts(std::weak_ptr<PortalShortcuts::State> weak) {
  {
    // Strong only for this block; the request keeps the weak reference, so a pending answer does
    // not delay closing the session.
    auto state = weak.lock();
    if (!state || state->session.empty()) return;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    const std::string token = portal::next_token("corvella_bind_");
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    portal::request(state->bus, kInterface, "BindShortcuts",
                    g_variant_new("(o@a(sa{sv})sa{sv})", state->session.c_str(), shortcut_list(state->shortcut), "",
                                  &options),
                    token, kRequestTime, [weak](Result<portal::Response> bound) {
                      auto state = weak.lock();
                      if (!state) return;
                      // A failed or refused bind is only logged: held stays as it was set when the
                      // session opened.
                      if (!bound) {
                        state->log("Binding the panel's shortcut through the portal: " + bound.error().message);
                        return;
                      }
                      if (bound->code != 0) {
                        state->log("The desktop did not bind the panel's shortcut: answer " +
                                   portal::describe_code(bound->code));
                        return;
                      }
                      GVariant* shortcuts = g_variant_lookup_value(bound->results.get(), "shortcuts", nullptr);
                      portal::VariantPtr owned(shortcuts);
                      const std::string trigger = trigger_in(shortcuts);
                      // Without a trigger there is nothing to add to the report made when the
                      // session opened.
                      if (!trigger.empty()) state->set_held(true, trigger);
                    });
  }
}

}  // namespace

void PortalShortcuts::start(GDBusConnection* bus, const Shortcut& shortcut, std::function<void(KeyState)> on_key,
                            StateChange on_state, Log log) {
  state_ = std::make_shared<State>();
  // A reference of our own, given back in ~State.
  state_->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  state_->on_key = std::move(on_key);
  state_->on_state = std::move(on_state);
  state_->log = std::move(log);
  state_->shortcut = shortcut;
  std::weak_ptr<State> weak = state_;
  portal::interface_version(bus, kInterface, kProbeTime, [weak](Result<guint32> version) {
    auto state = weak.lock();
    if (!state) return;
    if (!version) {
      state->set_held(false, version.error().message);
      return;
    }
    // Presses for our session only; subscribed before the session exists so none is missed.
    auto on_signal = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer data) {
      auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
      if (!state) return;
      const std::string name = signal;
      if (name == "ShortcutsChanged") {
        GVariant* shortcuts = nullptr;
        const gchar* session = nullptr;
        g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
        portal::VariantPtr owned(shortcuts);
        if (state->session == session) {
          const std::string trigger = trigger_in(shortcuts);
          state->log("The desktop changed the panel's shortcut" + (trigger.empty() ? "" : " to " + trigger));
          state->set_held(true, trigger);
        }
        return;
      }
      const gchar* session = nullptr;
      const gchar* id = nullptr;
      g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
      // The subscription filters neither by session nor by shortcut, so both are checked here.
      if (state->session != session || std::string(id) != kShortcutId) return;
      const bool press = name == "Activated";
      // Repeats are dropped: a second Activated while down is true gives no second press, and a
      // Deactivated with no press before it gives nothing.
      if (press == state->down) return;
      state->down = press;
      if (state->on_key) state->on_key(press ? KeyState::pressed : KeyState::released);
    };
    // Each subscription owns a heap copy of the weak_ptr, freed by this when GDBus drops the
    // subscription.
    auto release = [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); };
    for (auto [signal, id] : {std::pair{"Activated", &state->activated}, std::pair{"Deactivated", &state->deactivated},
                              std::pair{"ShortcutsChanged", &state->changed}}) {
      *id = g_dbus_connection_signal_subscribe(state->bus, portal::kBusName, kInterface, signal, portal::kObjectPath,
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
                                               new std::weak_ptr<State>(state), release);
    }
    // The shortcuts go in CreateSession's options too: KDE 5.27 registers
    // them there and nowhere else.
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    const std::string token = portal::next_token("corvella_shortcuts_");
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(kSessionToken));
    g_variant_builder_add(&options, "{sv}", "shortcuts", shortcut_list(state->shortcut));
    portal::request(state->bus, kInterface, "CreateSession", g_variant_new("(a{sv})", &options), token, kRequestTime,
                    [weak](Result<portal::Response> created) {
                      auto state = weak.lock();
                      if (!state) return;
                      const gchar* session = nullptr;
                      if (!created || created->code != 0 ||
                          !g_variant_lookup(created->results.get(), "session_handle", "&s", &session)) {
                        state->set_held(false, "the desktop portal's shortcut session did not open: " +
                                                   (created ? "answer " + portal::describe_code(created->code)
                                                            : created.error().message));
                        return;
                      }
                      // Copied, because session points into the results, which do not outlive this
                      // answer.
                      state->session = session;
                      state->closed = g_dbus_connection_signal_subscribe(
                          state->bus, portal::kBusName, "org.freedesktop.portal.Session", "Closed", session, nullptr,
                          G_DBUS_SIGNAL_FLAGS_NONE,
                          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                             gpointer data) {
                            auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
                            if (!state) return;
                            // Cleared first, so that ~State sends no Close to a session that is
                            // gone and a later rebind() only stores its shortcut.
                            state->session.clear();
                            state->set_held(false, "the desktop closed the portal's shortcut session");
                          },
                          new std::weak_ptr<State>(state),
                          [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
                      // Held from here: KDE 5.27 has registered it already.
                      state->set_held(true, {});
                      // Needs state->session, set above. It sends the shortcut as it is now, so
                      // one changed by rebind() while CreateSession was pending is bound here.
                      bind_shortcuts(weak);
                    });
  });
}

// A shortcut given before start() is not kept, as start() brings its own.
void PortalShortcuts::rebind(const Shortcut& shortcut) {
  if (!state_) return;
  state_->shortcut = shortcut;
  // Before the session exists, CreateSession carries the shortcut and binds after it.
  bind_shortcuts(state_);
}

}  // namespace corvella::platform
