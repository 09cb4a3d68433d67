// Filling a prompt's placeholders at the moment of use, for every page.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "shell/bridge/routes.h"

namespace corvella {

// "expand_placeholders" {body, values?}: the body's fill-ins (name and
// default, each once) and the filled text with the caret's place, using the
// clipboard's text (read only when the body asks for it) and local time.
std::vector<Route> placeholder_routes(platform::Platform& platform);

}  // namespace corvella
