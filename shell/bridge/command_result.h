// What a bridge call answers: a JSON value or an error text for the page.
#pragma once

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace corvella {

using CommandResult = Result<nlohmann::json>;

// Null for an operation that answers nothing, or its error.
inline CommandResult null_or_error(const Status& status) {
  if (!status) return status.error();
  return nlohmann::json(nullptr);
}

}  // namespace corvella
