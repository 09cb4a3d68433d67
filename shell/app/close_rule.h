// What the shell does when a window is asked to close.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace corvella {

// Until a quit command, closing the library or settings window only hides it
// (closing the library also hides the popover and drops to the accessory
// policy). Answers true when the close is cancelled.
bool handle_close_request(platform::Platform& platform, std::string_view label);

}  // namespace corvella
