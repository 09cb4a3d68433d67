// Launch at login on macOS: the launch-agent property list a macOS backend
// writes to ~/Library/LaunchAgents. Plain text, so it is built and tested on
// every system.
#pragma once

#include <string>

#include "platform/platform.h"

namespace corvella::platform {

// The twelve-line property list, XML special characters escaped.
std::string launch_agent_plist(const LoginStart& start);

}  // namespace corvella::platform
