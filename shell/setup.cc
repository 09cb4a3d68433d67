#include "shell/setup.h"

#include "shell/windows.h"

namespace corvella {

namespace {

// Material for each window (failures ignored), the popover level for the two
// floating ones, and only the library window shown and focused.
void prepare_windows(platform::Platform& platform) {
  for (const auto& spec : window_table()) {
    if (!platform.has_window(spec.label)) continue;
    (void)platform.apply_window_material(spec.label, spec.corner_radius);
    if (spec.label == kMainWindow) {
      (void)platform.show_window(spec.label);
      (void)platform.focus_window(spec.label);
    }
    if (spec.label == kPopoverWindow || spec.label == kSpotlightWindow) {
      (void)platform.configure_popover_window(spec.label);
    }
  }
}

}  // namespace

Status run_setup(platform::Platform& platform) {
  (void)platform.set_activation_policy(platform::ActivationPolicy::regular);
  prepare_windows(platform);
  return {};
}

}  // namespace corvella
