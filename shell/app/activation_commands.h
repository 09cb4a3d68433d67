// Commands that bring the library window forward.
#pragma once

#include "platform/platform.h"
#include "shell/bridge/command_result.h"
#include "shell/bridge/events.h"

namespace corvella {

// Regular policy, show and focus the library window, hide the popover.
CommandResult open_main_window(platform::Platform& platform);
// The same, and tell the pages to start a new prompt right after the focus.
CommandResult open_new_prompt(platform::Platform& platform, Events& events);

}  // namespace corvella
