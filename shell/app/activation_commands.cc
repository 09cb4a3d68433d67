/*
 * Both commands run one shared sequence; a failed show or focus ends it with that error, before
 * the callback runs and before the popover is hidden.
 */
#include "shell/app/activation_commands.h"

#include "shell/app/windows.h"

namespace corvella {

namespace {

// Shared steps; on_focused runs right after the library window took focus.
CommandResult bring_library_forward(platform::Platform& platform, const std::function<void()>& on_focused) {
  (void)platform.set_activation_policy(platform::ActivationPolicy::regular);
  // Without a library window this block is skipped, callback included, but the popover is still
  // hidden.
  if (platform.has_window(kMainWindow)) {
    if (auto shown = platform.show_window(kMainWindow); !shown) return shown.error();
    if (auto focused = platform.focus_window(kMainWindow); !focused) return focused.error();
    if (on_focused) on_focused();
  }
  if (platform.has_window(kPopoverWindow)) (void)platform.hide_window(kPopoverWindow);
  return nlohmann::json(nullptr);
}

}  // namespace

CommandResult open_main_window(platform::Platform& platform) { return bring_library_forward(platform, {}); }

CommandResult open_new_prompt(platform::Platform& platform, Events& events) {
  // The callback runs before the call returns, so capturing events by reference is enough.
  return bring_library_forward(platform, [&] { events.emit(kOpenNewPromptEvent, nullptr); });
}

}  // namespace corvella
