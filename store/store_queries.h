// Small shapes of statement use shared by the store's operations.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "store/database.h"

namespace corvella::store {

// Runs a statement whose rows and counts are not wanted.
Status run_statement(Database& database, std::string_view sql, std::initializer_list<Param> params);

// The first column of the first row, if there is a row.
Result<std::optional<std::int64_t>> first_integer_if_any(Database& database, std::string_view sql,
                                                         std::initializer_list<Param> params);

// The first column of the first row; a missing row is an error.
Result<std::int64_t> first_integer(Database& database, std::string_view sql, std::initializer_list<Param> params);

// The first column of the first row, 0 without a row (counts).
Result<std::int64_t> first_integer_or_zero(Database& database, std::string_view sql,
                                           std::initializer_list<Param> params);

}  // namespace corvella::store
