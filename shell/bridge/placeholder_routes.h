// Filling a prompt's placeholders at the moment of use, for every page.
#pragma once

#include <vector>

#include "shell/bridge/placeholder_filler.h"
#include "shell/bridge/routes.h"

namespace corvella {

// "expand_placeholders" {body, values?}: the body's fill-ins (name and
// default, each once) and the filled text with the caret's place, using the
// clipboard's text (read only when the body asks for it) and local time;
// filled on `filler`'s worker, or refused when the text would pass the
// body limit.
std::vector<Route> placeholder_routes(PlaceholderFiller& filler);

}  // namespace corvella
