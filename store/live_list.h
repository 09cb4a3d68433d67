// The live list in update order, narrowed by the plain substring search
// (LIKE '%text%' on title or body, "%" and "_" as wildcards): the lists with
// no search, and the wildcard matches of a search.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/database.h"
#include "store/list_query.h"
#include "store/records.h"

namespace corvella::store {

// Columns as the lists (list_query.h) select them.
Prompt prompt_from(const Row& row);
// A title that is not blank is what lists show: the body's head stays home.
PromptRow prompt_row_from(const Row& row);

template <typename Record>
Result<std::vector<Record>> records_of(Database& database, std::string_view sql, std::span<const Param> params,
                                       Record (*from)(const Row&)) {
  std::vector<Record> records;
  Status status =
      database.query(sql, params, [&records, from](const Row& row) { records.push_back(from(row)); });
  if (!status) return status.error();
  return records;
}

Result<std::vector<Prompt>> substring_prompts(Database& database, std::optional<std::string_view> search,
                                              std::optional<std::int64_t> collection_id,
                                              const std::optional<std::vector<std::int64_t>>& tag_ids,
                                              ListWindow window);
Result<std::vector<PromptRow>> substring_rows(Database& database, std::optional<std::string_view> search,
                                              std::optional<std::int64_t> collection_id,
                                              const std::optional<std::vector<std::int64_t>>& tag_ids,
                                              ListWindow window);

}  // namespace corvella::store
