/*
 * Runs the live-list statements and chooses how a substring search narrows the rows its LIKE
 * tests. Both public functions go through live_list and differ only in the columns read and the
 * function that makes a record of a row. A search without a trigram query runs unaided. A short
 * window is tried on the first rows of the view, then through the text index. A deep or unlimited
 * one first counts matches among the first rows, to choose between the index and no aid.
 */
#include "store/live_list.h"

#include "store/body_head.h"
#include "store/text_index.h"
#include "store/trim.h"

namespace corvella::store {

Prompt prompt_from(const Row& row) {
  return Prompt{row.integer(0),          row.text(1),         row.text(2), row.text(3), row.text(4),
                row.optional_integer(5), row.optional_text(6)};
}

PromptRow prompt_row_from(const Row& row) {
  // Blank means that body_head leaves nothing of the title. Only then is column 2 read, because
  // the rows statement has NULL there otherwise.
  const bool blank_title = body_head(row.text_view(1)).empty();
  return PromptRow{row.integer(0),
                   row.text(1),
                   blank_title ? std::string(body_head(row.text_view(2))) : std::string(),
                   row.text(3),
                   row.text(4),
                   row.optional_integer(5),
                   row.optional_text(6)};
}

namespace {

// Among the first kFirstRowsTested rows of the view, this many matches or
// more make a search common.
constexpr std::int64_t kCommonMatches = kFirstRowsTested / 10;

// Runs the rows statement without a window over the first kFirstRowsTested rows, so the count is
// at most 1000. Records are counted, not kept.
Result<std::int64_t> matches_in_first_rows(Database& database, std::optional<std::string_view> search,
                                           std::optional<std::int64_t> collection_id,
                                           const std::optional<std::vector<std::int64_t>>& tag_ids) {
  ListStatement statement;
  if (Status built = build_live_list(statement, ListColumns::rows, search, collection_id, tag_ids, {},
                                     SearchAid::first_rows);
      !built) {
    return built.error();
  }
  std::int64_t count = 0;
  if (Status counted = database.query(statement.sql, statement.params, [&count](const Row&) { ++count; });
      !counted) {
    return counted.error();
  }
  return count;
}

// `columns` and `from` must be passed as a pair: prompt_from reads every body, which the rows
// columns leave NULL under a title that is not blank.
template <typename Record>
Result<std::vector<Record>> live_list(Database& database, ListColumns columns, Record (*from)(const Row&),
                                      std::optional<std::string_view> search,
                                      std::optional<std::int64_t> collection_id,
                                      const std::optional<std::vector<std::int64_t>>& tag_ids,
                                      ListWindow window) {
  const auto run = [&](SearchAid aid, const std::optional<std::string>& text_query,
                       std::int64_t first_rows = kFirstRowsTested) -> Result<std::vector<Record>> {
    // A new statement for each attempt: it cannot be copied or moved, and its parameters point
    // into it, so it has to outlive the query.
    ListStatement statement;
    if (text_query) statement.text_query = *text_query;
    if (Status built =
            build_live_list(statement, columns, search, collection_id, tag_ids, window, aid, first_rows);
        !built) {
      return built.error();
    }
    return records_of(database, statement.sql, statement.params, from);
  };
  const std::string_view trimmed = search ? trim_white_space(*search) : std::string_view{};
  const std::optional<std::string> text_query = trimmed.empty() ? std::nullopt : trigram_query(trimmed);
  if (!text_query) return run(SearchAid::none, std::nullopt);
  // A common word fills a window from the first rows of the view; a rare one
  // is found through the index.
  const std::int64_t needed = window.limit ? *window.limit + window.offset.value_or(0) : kFirstRowsTested + 1;
  // Without a limit, needed is 1001 and this branch is skipped, so the limit is set inside it.
  // Limit 20 with offset 50 needs 70 rows: the pass over 64 is skipped and the one over 1000 runs.
  if (needed <= kFirstRowsTested) {
    for (const std::int64_t first_rows : {kFirstRowsQuick, kFirstRowsTested}) {
      if (needed > first_rows) continue;
      auto first = run(SearchAid::first_rows, std::nullopt, first_rows);
      // A full page is final, and so is an error. A shorter page may only mean that more matches
      // lie further down.
      if (!first || static_cast<std::int64_t>(first->size()) == *window.limit) return first;
    }
    return run(SearchAid::text_index, text_query);
  }
  // Deep in the list or the whole of it: when most rows match, the index
  // would hand nearly every row over only for LIKE to test them again.
  auto common = matches_in_first_rows(database, search, collection_id, tag_ids);
  if (!common) return common.error();
  // From 100 matches in the first 1000 rows the search runs unaided; 99 still go to the index.
  return *common >= kCommonMatches ? run(SearchAid::none, std::nullopt) : run(SearchAid::text_index, text_query);
}

}  // namespace

Result<std::vector<Prompt>> substring_prompts(Database& database, std::optional<std::string_view> search,
                                              std::optional<std::int64_t> collection_id,
                                              const std::optional<std::vector<std::int64_t>>& tag_ids,
                                              ListWindow window) {
  return live_list(database, ListColumns::whole, prompt_from, search, collection_id, tag_ids, std::move(window));
}

Result<std::vector<PromptRow>> substring_rows(Database& database, std::optional<std::string_view> search,
                                              std::optional<std::int64_t> collection_id,
                                              const std::optional<std::vector<std::int64_t>>& tag_ids,
                                              ListWindow window) {
  return live_list(database, ListColumns::rows, prompt_row_from, search, collection_id, tag_ids, std::move(window));
}

}  // namespace corvella::store
