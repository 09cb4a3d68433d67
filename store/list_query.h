// The statements of the prompt lists: one shape each for the live list and
// the trash, whether the caller keeps whole records or rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/database.h"

namespace corvella::store {

// A statement and its parameters, which point into `pattern`: kept in place,
// never copied or moved. Columns: id, title, body, created_at, updated_at,
// collection_id, last_copied_at.
struct ListStatement {
  ListStatement() = default;
  ListStatement(const ListStatement&) = delete;
  ListStatement& operator=(const ListStatement&) = delete;

  std::string pattern;
  std::string text_query;
  std::string after_updated_at;  // the cursor's time, which a parameter points into
  std::string sql;
  std::vector<Param> params;
};

// What a list reads: whole records, or rows, whose body column is NULL where
// the title is not blank (the row shows the title, not the body's head).
enum class ListColumns { whole, rows };

// A place in the live list's order (newest update first, then highest id):
// a row's own update time and id, as it was listed.
struct ListCursor {
  std::string updated_at;
  std::int64_t id = 0;
};

// Which part of a list to read: at most `limit` prompts (none: every one)
// after skipping the first `offset` (none: from the first), or those that
// come after the cursor `after` in the live list's order. Paging by cursor
// reads no row before it, and skips none when rows before it went away.
struct ListWindow {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<ListCursor> after;
};

// Refuses a limit below 1, a negative offset, and an offset with a cursor.
Status check_list_window(const ListWindow& window);

// How a search narrows the rows its LIKE tests; each gives the same rows as
// testing them all, under its condition.
enum class SearchAid {
  none,
  // Only the first rows of the view without the search (as many as the
  // builder is told): the same answer whenever that answer fills the window.
  first_rows,
  // Only the rows the trigram index finds for the search (text_index.h); the
  // statement's text_query holds the index's query, which must be set.
  text_index,
};

// How many first rows a search tests before the index: a few first, enough
// for a common word's short window, then more.
inline constexpr std::int64_t kFirstRowsQuick = 64;
inline constexpr std::int64_t kFirstRowsTested = 1000;

// The live list for a filter, as PromptStore::list_prompts describes it.
// Refuses a limit below 1, a negative offset, and an offset with a cursor.
Status build_live_list(ListStatement& out, ListColumns columns, std::optional<std::string_view> search,
                       std::optional<std::int64_t> collection_id,
                       const std::optional<std::vector<std::int64_t>>& tag_ids, ListWindow window = {},
                       SearchAid aid = SearchAid::none, std::int64_t first_rows = kFirstRowsTested);

// The trash, most recently trashed first, with the window's parameters.
// Refuses a limit below 1, a negative offset, and a cursor (the trash's
// order is not the live list's).
Status build_trashed_list(ListStatement& out, ListColumns columns, ListWindow window = {});

// The trash, most recently trashed first; no parameters.
std::string_view trashed_list_sql(ListColumns columns = ListColumns::whole);

}  // namespace corvella::store
