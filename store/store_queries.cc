/*
 * Thin wrappers that reduce a Database call to a bare status or a single integer; the three
 * integer readers share one query helper and differ only in what a missing row becomes.
 */
#include "store/store_queries.h"

#include <string>

namespace corvella::store {

Status run_statement(Database& database, std::string_view sql, std::initializer_list<Param> params) {
  if (auto change = database.execute(sql, params); !change) return change.error();
  return {};
}

Result<std::optional<std::int64_t>> first_integer_if_any(Database& database, std::string_view sql,
                                                         std::initializer_list<Param> params) {
  // Later rows still reach the callback but are ignored, so the statement's ORDER BY decides which
  // value counts.
  std::optional<std::int64_t> first;
  Status status = database.query(sql, params, [&first](const Row& row) {
    if (!first) first = row.integer(0);
  });
  if (!status) return status.error();
  return first;
}

Result<std::int64_t> first_integer(Database& database, std::string_view sql, std::initializer_list<Param> params) {
  auto first = first_integer_if_any(database, sql, params);
  if (!first) return first.error();
  // The outer test was for a failed statement; this one is for a statement that succeeded without
  // a row.
  if (!*first) return Error{"no row came back from: " + std::string(sql)};
  return **first;
}

Result<std::int64_t> first_integer_or_zero(Database& database, std::string_view sql,
                                           std::initializer_list<Param> params) {
  auto first = first_integer_if_any(database, sql, params);
  if (!first) return first.error();
  return first->value_or(0);
}

}  // namespace corvella::store
