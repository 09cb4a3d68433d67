#include "shell/app/close_rule.h"

#include "shell/app/force_quit.h"
#include "shell/app/windows.h"

namespace corvella {

bool handle_close_request(platform::Platform& platform, std::string_view label) {
  if ((label != kMainWindow && label != kSettingsWindow) || force_quit_requested()) return false;
  // Failures below are ignored: the close stays cancelled whatever happens.
  (void)platform.hide_window(label);
  if (label == kMainWindow) {
    if (platform.has_window(kPopoverWindow)) (void)platform.hide_window(kPopoverWindow);
    (void)platform.set_activation_policy(platform::ActivationPolicy::accessory);
  }
  return true;
}

}  // namespace corvella
