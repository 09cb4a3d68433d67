// The one search of every prompt list: which live prompts match a search
// text and in what order, and what to highlight in each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/database.h"
#include "store/list_query.h"
#include "store/matcher.h"
#include "store/search_cache.h"

namespace corvella::store {

// "Last updated" keeps the update order; "relevance" ranks the matches (and,
// with no search, puts the most used prompts first). Automatic is relevance
// while searching and the update order otherwise.
enum class ListOrder { automatic, updated, relevance };

// "updated" or "relevance"; none for anything else.
std::optional<ListOrder> list_order_from(std::string_view name);

// A stretch of highlighted text, in UTF-16 code units (what a page's strings count).
struct MarkRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const MarkRange&) const = default;
};

// What a listed prompt matched: ranges in its title, and a line of its body
// around the first match there (empty when the body did not match).
struct Highlight {
  std::vector<MarkRange> title;
  std::string snippet;
  std::vector<MarkRange> snippet_marks;
  bool operator==(const Highlight&) const = default;
};

template <typename Record>
struct Found {
  Record record;
  Highlight highlight;
};

struct SearchRequest {
  std::string_view search;  // not blank
  std::optional<std::int64_t> collection_id;
  const std::optional<std::vector<std::int64_t>>* tag_ids = nullptr;
  ListWindow window;
  ListOrder order = ListOrder::automatic;
};

// The ids of the window of matches, in order, and the words they were matched by.
struct RankedIds {
  std::vector<std::int64_t> ids;
  SearchWords words;
};

// A relevance order pages by offset: a cursor names a place in the update order.
Result<RankedIds> rank_matches(Database& database, SearchCache& cache, const SearchRequest& request);

// With no search, in relevance order: the most used prompts first, then by update.
Result<std::vector<std::int64_t>> rank_by_use(Database& database, SearchCache& cache,
                                              std::optional<std::int64_t> collection_id,
                                              const std::optional<std::vector<std::int64_t>>& tag_ids,
                                              const ListWindow& window);

// The highlight of one listed prompt for the words.
Highlight highlight_of(const SearchWords& words, std::string_view title, std::string_view body);

}  // namespace corvella::store
