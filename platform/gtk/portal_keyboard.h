// Key presses through the desktop portal's RemoteDesktop keyboard: how the
// paste chord reaches native Wayland windows. The user's consent is asked
// once; the portal's restore token is kept (0600) so later starts need not
// ask again where the portal supports that.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"

namespace corvella::platform {

// evdev key codes the paste chords and the caret moves use.
namespace evdev {
inline constexpr int kLeftControl = 29;
inline constexpr int kLeftShift = 42;
inline constexpr int kV = 47;
inline constexpr int kInsert = 110;
inline constexpr int kLeft = 105;
}  // namespace evdev

class PortalKeyboard {
 public:
  using Log = std::function<void(const std::string&)>;

  // token_file: where the restore token is kept (none when empty).
  PortalKeyboard(std::filesystem::path token_file, Log log);
  ~PortalKeyboard();  // closes the session
  PortalKeyboard(const PortalKeyboard&) = delete;
  PortalKeyboard& operator=(const PortalKeyboard&) = delete;

  // Main thread: asks whether the portal offers RemoteDesktop (the answer
  // is kept for offered()).
  void probe(GDBusConnection* bus);
  // Whether the last probe found the interface; nothing before it answered.
  std::optional<bool> offered() const;

  // Main thread: a started session with the keyboard, opened (consent
  // asked) when there is none; done gets why not otherwise. Every step is
  // time-boxed.
  void ensure(GDBusConnection* bus, std::function<void(Status)> done);

  // Main thread: one press or release on the started session; done (may be
  // empty) gets whether the portal took it. A refused key ends the session,
  // so the next ensure() asks again.
  void key(int code, bool pressed, std::function<void(Status)> done);

  struct State;  // shared with the portal's callbacks, which hold it weakly

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvella::platform
