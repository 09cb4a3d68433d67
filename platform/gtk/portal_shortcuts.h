// The toggle-panel shortcut through the desktop portal's GlobalShortcuts
// interface (Wayland, where X key grabs reach only X windows). One session
// for the life of the app; the desktop owns the binding, so a key the user
// picks in its settings is followed without us knowing which it is.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace corvella::platform {

class PortalShortcuts {
 public:
  using Log = std::function<void(const std::string&)>;
  // held: the portal holds the shortcut (trigger: the desktop's words for it,
  // maybe empty), or it does not (trigger: why, for the log).
  using StateChange = std::function<void(bool held, const std::string& text)>;

  PortalShortcuts() = default;
  ~PortalShortcuts();  // closes the session
  PortalShortcuts(const PortalShortcuts&) = delete;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

  // Main thread, once: probes the portal, opens the session, binds the
  // shortcut; presses arrive through on_key, the outcome through on_state.
  void start(GDBusConnection* bus, const Shortcut& shortcut, std::function<void(KeyState)> on_key,
             StateChange on_state, Log log);
  // Offers another preferred key (the desktop may keep the user's own).
  void rebind(const Shortcut& shortcut);
  bool held() const;

  struct State;  // shared with the portal's callbacks, which hold it weakly

 private:
  std::shared_ptr<State> state_;
};

// The shortcut in the portal's trigger notation, e.g. "LOGO+ALT+p".
std::string portal_trigger(const Shortcut& shortcut);

}  // namespace corvella::platform
