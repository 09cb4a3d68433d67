#include "store/list_query.h"

#include "store/text_index.h"
#include "store/trim.h"

namespace corvella::store {
namespace {

// Ties of time stamps fall back to the newest id, so the order never depends
// on the plan SQLite picks. The indexes of migration 8 serve these orders.
// Rows carry the body only where the title is blank and the row shows the
// body's head instead. "No ASCII letter or digit" is wider than blank, so no
// blank title is missed; any other title leaves the body unread (with its
// overflow pages), which is most of the cost of a long list.
constexpr std::string_view kWholeBody = "p.body";
constexpr std::string_view kBodyForBlankTitle = "CASE WHEN p.title GLOB '*[A-Za-z0-9]*' THEN NULL ELSE p.body END";

std::string list_head(ListColumns columns, bool table_order) {
  std::string head = "SELECT p.id, p.title, ";
  head += columns == ListColumns::rows ? kBodyForBlankTitle : kWholeBody;
  head += ", p.created_at, p.updated_at, p.collection_id, p.last_copied_at\n";
  // A list of every match, not narrowed to a collection, reads most of the
  // table anyway: in the table's own order and then sorted it takes about
  // half the time of going through the order index row by row (store_bench,
  // 10,000 prompts). A limit or a collection makes the index the faster way.
  head += table_order ? "FROM prompts p NOT INDEXED\n" : "FROM prompts p\n";
  return head;
}

// Ties of time stamps fall back to the newest id, so the order never depends
// on the plan SQLite picks. The indexes of migration 8 serve these orders.
constexpr std::string_view kLiveOrder = "\nORDER BY p.updated_at DESC, p.id DESC";
constexpr std::string_view kWhereSearchAndCollection =
    "WHERE (p.title LIKE ? OR p.body LIKE ?) AND p.collection_id = ? AND (p.deleted_at IS NULL)";
constexpr std::string_view kWhereSearch = "WHERE (p.title LIKE ? OR p.body LIKE ?) AND (p.deleted_at IS NULL)";
constexpr std::string_view kWhereCollection = "WHERE p.collection_id = ? AND p.deleted_at IS NULL";
constexpr std::string_view kWhereLive = "WHERE p.deleted_at IS NULL";
constexpr std::string_view kTagConditionHead = ".id IN (SELECT prompt_id FROM prompt_tags WHERE tag_id IN (";
constexpr std::string_view kTagConditionTail = "))";
constexpr std::string_view kLimit = " LIMIT ?";
// SQLite takes an offset only after a limit; a negative one is no limit.
constexpr std::string_view kNoLimit = " LIMIT -1";
constexpr std::string_view kOffset = " OFFSET ?";
// Open a WHERE clause that the search's own condition continues.
constexpr std::string_view kTextIndexCondition =
    "WHERE p.id IN (SELECT rowid FROM prompts_text WHERE prompts_text MATCH ?) AND ";
constexpr std::string_view kFirstRowsOfLive = "WHERE p.id IN (SELECT q.id FROM prompts q WHERE q.deleted_at IS NULL";
constexpr std::string_view kFirstRowsOfCollection =
    "WHERE p.id IN (SELECT q.id FROM prompts q WHERE q.collection_id = ? AND q.deleted_at IS NULL";
constexpr std::string_view kFirstRowsTail = " ORDER BY q.updated_at DESC, q.id DESC LIMIT ?) AND ";
constexpr std::string_view kTrashedWhereAndOrder =
    "WHERE p.deleted_at IS NOT NULL ORDER BY p.deleted_at DESC, p.id DESC";

}  // namespace

Status check_list_window(const ListWindow& window) {
  if (window.after && window.offset) {
    return Error{"A list either skips a number of prompts or continues after one, not both"};
  }
  if (window.limit && *window.limit < 1) {
    return Error{"A list's limit must be at least 1 (or none for every prompt), not " + std::to_string(*window.limit)};
  }
  if (window.offset && *window.offset < 0) {
    return Error{"A list's offset must be at least 0 (or none to start at the first prompt), not " +
                 std::to_string(*window.offset)};
  }
  return {};
}

namespace {

// The window goes last: its parameters follow the filter's.
void append_window(ListStatement& out, const ListWindow& window) {
  if (window.limit) {
    out.sql += kLimit;
    out.params.emplace_back(*window.limit);
  } else if (window.offset) {
    out.sql += kNoLimit;
  }
  if (window.offset) {
    out.sql += kOffset;
    out.params.emplace_back(*window.offset);
  }
}

void append_tag_condition(ListStatement& out, std::string_view alias, const std::vector<std::int64_t>& tag_ids) {
  out.sql += " AND ";
  out.sql += alias;
  out.sql += kTagConditionHead;
  for (std::size_t i = 0; i < tag_ids.size(); ++i) {
    out.sql += i == 0 ? "?" : ",?";
    out.params.emplace_back(tag_ids[i]);
  }
  out.sql += kTagConditionTail;
}

// Only the rows after the cursor. Row values compare in the order's own
// terms, and the order's index serves the comparison as a range.
void append_cursor_condition(ListStatement& out, std::string_view alias, const ListCursor& after) {
  out.sql += " AND (";
  out.sql += alias;
  out.sql += ".updated_at, ";
  out.sql += alias;
  out.sql += ".id) < (?, ?)";
  out.params.emplace_back(std::string_view(out.after_updated_at));
  out.params.emplace_back(after.id);
}

// The rows a search may match, first in the WHERE clause so the costly LIKE
// only sees them.
void append_aid_condition(ListStatement& out, SearchAid aid, std::optional<std::int64_t> collection_id,
                          const std::optional<std::vector<std::int64_t>>& tag_ids,
                          const std::optional<ListCursor>& after, std::int64_t first_rows) {
  if (aid == SearchAid::text_index) {
    out.sql += kTextIndexCondition;
    out.params.emplace_back(std::string_view(out.text_query));
    return;
  }
  out.sql += collection_id ? kFirstRowsOfCollection : kFirstRowsOfLive;
  if (collection_id) out.params.emplace_back(*collection_id);
  if (tag_ids && !tag_ids->empty()) append_tag_condition(out, "q", *tag_ids);
  // The first rows after the cursor: a window deep in the list costs as little as the first.
  if (after) append_cursor_condition(out, "q", *after);
  out.sql += kFirstRowsTail;
  out.params.emplace_back(first_rows);
}

}  // namespace

Status build_live_list(ListStatement& out, ListColumns columns, std::optional<std::string_view> search,
                       std::optional<std::int64_t> collection_id,
                       const std::optional<std::vector<std::int64_t>>& tag_ids, ListWindow window, SearchAid aid,
                       std::int64_t first_rows) {
  if (Status checked = check_list_window(window); !checked) return checked;
  if (window.after) out.after_updated_at = window.after->updated_at;
  const std::optional<std::int64_t>& limit = window.limit;
  const std::string_view trimmed = search ? trim_white_space(*search) : std::string_view{};
  const bool by_search = !trimmed.empty();
  const bool by_tags = tag_ids && !tag_ids->empty();
  if (!by_search) aid = SearchAid::none;
  if (aid == SearchAid::text_index && out.text_query.empty()) {
    return Error{"A search through the text index needs the index's query"};
  }

  out.sql = list_head(columns, !limit && !collection_id && !window.after && aid == SearchAid::none);
  if (by_search) {
    out.pattern.reserve(trimmed.size() + 2);
    out.pattern.append("%").append(trimmed).append("%");
    if (aid != SearchAid::none) append_aid_condition(out, aid, collection_id, tag_ids, window.after, first_rows);
    out.params.emplace_back(std::string_view(out.pattern));
    out.params.emplace_back(std::string_view(out.pattern));
    std::string_view where = collection_id ? kWhereSearchAndCollection : kWhereSearch;
    // After an aid's condition, the clause is already open.
    if (aid != SearchAid::none) where.remove_prefix(std::string_view("WHERE ").size());
    out.sql += where;
  } else {
    out.sql += collection_id ? kWhereCollection : kWhereLive;
  }
  if (collection_id) out.params.emplace_back(*collection_id);
  if (by_tags) append_tag_condition(out, "p", *tag_ids);
  if (window.after) append_cursor_condition(out, "p", *window.after);
  out.sql += kLiveOrder;
  append_window(out, window);
  return {};
}

Status build_trashed_list(ListStatement& out, ListColumns columns, ListWindow window) {
  if (Status checked = check_list_window(window); !checked) return checked;
  if (window.after) return Error{"The trash is listed by number of prompts skipped, not after a prompt"};
  out.sql = trashed_list_sql(columns);
  append_window(out, window);
  return {};
}

std::string_view trashed_list_sql(ListColumns columns) {
  static const std::string whole = list_head(ListColumns::whole, false) + std::string(kTrashedWhereAndOrder);
  static const std::string rows = list_head(ListColumns::rows, false) + std::string(kTrashedWhereAndOrder);
  return columns == ListColumns::rows ? rows : whole;
}

}  // namespace corvella::store
