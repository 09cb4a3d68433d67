// What a bridge call answers: a JSON value or an error text for the page.
#pragma once

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace corvella {

using CommandResult = Result<nlohmann::json>;

}  // namespace corvella
