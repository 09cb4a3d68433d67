// The paste chord (and caret moves) as key codes through the portal's
// RemoteDesktop keyboard, for the paste worker. The keys are sent from the
// main thread, which owns the portal session; the worker only waits, each
// wait time-boxed.
#pragma once

#include <functional>
#include <memory>

#include "common/result.h"
#include "platform/gtk/portal_keyboard.h"
#include "platform/platform.h"

namespace corvella::platform {

class PortalPasteKeys final : public PasteKeys {
 public:
  using Post = std::function<void(std::function<void()>)>;

  // Worker thread: a started keyboard session (consent asked where none
  // was given), or why there is none. post runs a task on the main thread.
  static Result<std::unique_ptr<PortalPasteKeys>> open(Post post, PortalKeyboard& keyboard, GDBusConnection* bus);

  // Native Wayland windows cannot be told apart from here: Ctrl+V.
  PasteKeystroke keystroke() const override { return PasteKeystroke::control_v; }
  void down() override;
  void up() override;  // returns once the portal took every key, or its time is up
  // The caret moved left `times` characters (after a paste with a cursor mark).
  void left(int times);

 private:
  PortalPasteKeys(Post post, PortalKeyboard& keyboard) : post_(std::move(post)), keyboard_(keyboard) {}
  // Sends the keys in order; with wait, returns once the portal took the last.
  void send(std::vector<std::pair<int, bool>> keys, bool wait);

  Post post_;
  PortalKeyboard& keyboard_;
};

}  // namespace corvella::platform
