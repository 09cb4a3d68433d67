// The `store.*` routes: the library's operations, run on the database worker.
#pragma once

#include <vector>

#include "shell/bridge/routes.h"

namespace corvella {

// Arguments use snake_case keys; an optional id may be null or absent, except
// update_prompt's collection_id, where absent keeps the collection and null
// removes it. Records and lists answer as JSON, ids and counts as numbers,
// nothing (and a missing prompt) as null; a failing statement answers
// SQLite's message unchanged.
std::vector<Route> store_routes();

}  // namespace corvella
