// The light lists (rows, limits, the count summary) against the full ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/body_head.h"
#include "store/list_query.h"
#include "store/prompt_store.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

using Ids = std::vector<std::int64_t>;
using Tags = std::optional<std::vector<std::int64_t>>;

// The update time shared by five live prompts (1, 2, 3, 7 and 10) and the deletion time of two
// trashed ones, so their order rests on the id alone.
constexpr const char* kTie = "2024-05-05 12:00:00";

// Keeps the order of the rows, so comparing the result checks the sorting as well as the
// selection.
Ids ids_of_rows(const std::vector<PromptRow>& rows) {
  Ids ids;
  for (const PromptRow& row : rows) ids.push_back(row.id);
  return ids;
}

// Prompts whose update times tie in groups, with long and white-space-led
// bodies, in two collections (and none), three tags, and a trash whose
// deletion times tie too.
class PromptRowsTest : public StoreTest {
 protected:
  // Builds the shared data after the base class has set up its store. Expected sizes and orders
  // throughout the tests below are counted from this table, so a changed or added prompt means
  // recounting them.
  void SetUp() override {
    StoreTest::SetUp();
    work = ok(store().create_collection("Work"));
    home = ok(store().create_collection("Home"));
    empty = ok(store().create_collection("Empty"));
    // A second collection with the same name but its own id. Filtering by the first must not bring
    // in prompt 8, the only one in this collection.
    work_again = ok(store().create_collection("Work"));
    tag_a = ok(store().get_or_create_tag("A"));
    tag_b = ok(store().get_or_create_tag("B"));
    tag_c = ok(store().get_or_create_tag("C"));
    // The word "reply" comes after 600 letters, beyond the part a row's head keeps. A search that
    // finds this prompt has therefore read the whole body and not just the head.
    const std::string long_body = "\u3000\n  " + std::string(600, 'x') + " reply tail";
    const struct {
      const char* title;
      std::string body;
      std::optional<std::int64_t> collection;
      std::vector<std::int64_t> tags;
      const char* updated_at;
    } prompts[] = {
        {"Reply one", "a reply", work, {tag_a}, kTie},
        {"Two", "  \u00A0second reply", work, {tag_b}, kTie},
        {"", long_body, home, {tag_a, tag_b}, kTie},
        {"Four", "four", std::nullopt, {}, "2024-05-05 12:00:01"},
        {"Five reply", "five", work, {tag_c}, "2024-05-05 11:00:00"},
        {"Six", "six reply", std::nullopt, {tag_a}, "2024-05-05 11:00:00"},
        {"Seven", "seven", home, {}, kTie},
        {"Eight", std::string(700, ' ') + "eight reply", work_again, {tag_c}, "2024-05-06 00:00:00"},
        {"Nine", "nine reply", work, {tag_a, tag_c}, "2024-05-04 00:00:00"},
        {"Ten", "ten", work, {}, kTie},
        {"\u2028 \u3000", "Blank title, head wanted", std::nullopt, {}, "2024-05-03 00:00:00"},
    };
    for (const auto& p : prompts) {
      const std::int64_t id = ok(store().create_prompt(p.title, p.body, p.collection));
      for (const std::int64_t tag : p.tags) ok(store().add_tag_to_prompt(id, tag));
      // Comes after the prompt is created and tagged, so that the fixed time replaces whatever
      // time those calls have set.
      set_updated_at(id, p.updated_at);
      ids.push_back(id);
    }
    // These three have a matching body, collection and tag, so they would show up in the filtered
    // lists if the trash were not left out.
    for (int i = 0; i < 3; ++i) {
      const std::int64_t id = ok(store().create_prompt("Trashed " + std::to_string(i), "reply", work));
      ok(store().add_tag_to_prompt(id, tag_a));
      // The first gets the latest deletion time and the other two tie. Newest first, then highest
      // id, gives the order 0, 2, 1.
      set_trashed(id, i == 0 ? "2024-06-01 00:00:00" : kTie);
      trashed.push_back(id);
    }
  }


 public:
  // Public because filters_of, a free function, reads these ids through a reference to the
  // fixture.
  std::int64_t work = 0, home = 0, empty = 0, work_again = 0, tag_a = 0, tag_b = 0, tag_c = 0;
  Ids ids;  // in the order made, 1 to 11 above
  Ids trashed;
};

// Times go from newest to oldest: 8, then 4, which is one second past the tie, then the tied 10,
// 7, 3, 2, 1, then 6 and 5, tied at 11:00, then 9 and 11.
TEST_F(PromptRowsTest, TiesOfTimeGoNewestIdFirst) {
  // Turns the one-based position in the set-up table into the id the database gave that prompt.
  const auto id = [this](int n) { return ids[n - 1]; };
  EXPECT_EQ(ids_of(ok(store().list_prompts(std::nullopt, std::nullopt, std::nullopt))),
            (Ids{id(8), id(4), id(10), id(7), id(3), id(2), id(1), id(6), id(5), id(9), id(11)}));
  // Prompt 8 is missing although its collection is also named "Work": the filter goes by id.
  EXPECT_EQ(ids_of(ok(store().list_prompts(std::nullopt, work, std::nullopt))),
            (Ids{id(10), id(2), id(1), id(5), id(9)}));
  EXPECT_EQ(ids_of(ok(store().list_trashed_prompts())), (Ids{trashed[0], trashed[2], trashed[1]}));
  EXPECT_EQ(ids_of_rows(ok(store().list_trashed_prompt_rows())), (Ids{trashed[0], trashed[2], trashed[1]}));
}

// One combination of list arguments with the number of live prompts it should find. It owns its
// search text, so the filters can be kept in a vector.
struct Filter {
  const char* name;
  std::optional<std::string> search;
  std::optional<std::int64_t> collection;
  Tags tags;
  std::size_t expected_size;

  // The view points into this object's own string and is valid only while the Filter lives. The
  // loops below keep the vector of filters alive until they end.
  std::optional<std::string_view> search_view() const {
    return search ? std::optional<std::string_view>(*search) : std::nullopt;
  }
};

// A blank search and an empty tag list both filter nothing, hence 11. Several tags match prompts
// with at least one of them: A or C gives 1, 3, 5, 6, 8 and 9, with 9 counted once though it has
// both. Adding "reply" and the first Work collection leaves 1, 5 and 9.
std::vector<Filter> filters_of(const PromptRowsTest& t) {
  return {
      {"none", std::nullopt, std::nullopt, std::nullopt, 11},
      {"blank search", " \t", std::nullopt, std::vector<std::int64_t>{}, 11},
      {"search", "REPLY", std::nullopt, std::nullopt, 7},
      {"search matching nothing", "zzz", std::nullopt, std::nullopt, 0},
      {"collection", std::nullopt, t.work, std::nullopt, 5},
      {"empty collection", std::nullopt, t.empty, std::nullopt, 0},
      {"tags", std::nullopt, std::nullopt, std::vector<std::int64_t>{t.tag_a, t.tag_c}, 6},
      {"search, collection and tags", "reply", t.work, std::vector<std::int64_t>{t.tag_a, t.tag_c}, 3},
  };
}

// Takes the unlimited list as the reference, then checks for each limit that the full list is its
// beginning and that the light list has the same prompts in the same order.
TEST_F(PromptRowsTest, RowsAreTheListsPromptsInOrderAndALimitKeepsTheFirst) {
  // Covers no limit, limits inside the list, and 1000, which is more than there are prompts.
  const std::optional<std::int64_t> limits[] = {std::nullopt, 1, 3, 8, 1000};
  for (const Filter& f : filters_of(*this)) {
    const std::optional<std::string_view> search = f.search_view();
    const std::vector<Prompt> all = ok(store().list_prompts(search, f.collection, f.tags));
    ASSERT_EQ(all.size(), f.expected_size) << f.name;
    for (const std::optional<std::int64_t> limit : limits) {
      SCOPED_TRACE(std::string(f.name) + ", limit " + (limit ? std::to_string(*limit) : "none"));
      const std::vector<Prompt> prompts = ok(store().list_prompts(search, f.collection, f.tags, limit));
      const std::vector<PromptRow> rows = ok(store().list_prompt_rows(search, f.collection, f.tags, limit));
      // A limit beyond the end keeps what there is: of 11 prompts, limit 8 keeps 8 and limit 1000
      // keeps 11.
      const std::size_t kept = limit ? std::min<std::size_t>(all.size(), *limit) : all.size();
      EXPECT_EQ(ids_of(prompts), ids_of(std::vector<Prompt>(all.begin(), all.begin() + kept)));
      // Must hold before the loop below, which reads both vectors with one index.
      ASSERT_EQ(ids_of_rows(rows), ids_of(prompts));
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const Prompt& p = prompts[i];
        // Only a blank title (as JavaScript trims) needs the head; a titled row carries none.
        const std::string head = body_head(p.title).empty() ? std::string(body_head(p.body)) : std::string();
        // Compares whole rows, so a wrong date, collection or copy time fails here just as a wrong
        // head does.
        EXPECT_EQ(rows[i], (PromptRow{p.id, p.title, head, p.created_at, p.updated_at, p.collection_id,
                                      p.last_copied_at}));
      }
    }
  }
}

// A page lists a view a window at a time: consecutive windows, put together,
// are the whole list, and a window past the end is empty.
TEST_F(PromptRowsTest, ConsecutiveWindowsMakeTheWholeList) {
  // Ties of the update time fall on window edges for sizes 1 to 4.
  const std::int64_t sizes[] = {1, 2, 3, 4, 5, 11};
  // Asks for windows at offsets 0, size, 2 × size and so on, and joins them. For 11 prompts and
  // size 4 the windows hold 4, 4 and 3, and the short one ends the loop.
  const auto concatenated = [](std::int64_t size, std::size_t total, const auto& window) {
    std::vector<PromptRow> joined;
    for (std::int64_t offset = 0;; offset += size) {
      const std::vector<PromptRow> part = window(size, offset);
      EXPECT_LE(part.size(), static_cast<std::size_t>(size));
      joined.insert(joined.end(), part.begin(), part.end());
      // A total that is a multiple of the size needs one more, empty window to stop: with size 11
      // the second call, at offset 11, returns nothing.
      if (part.size() < static_cast<std::size_t>(size)) break;
      if (joined.size() > total) break;  // a window that repeats rows would never end
    }
    return joined;
  };
  for (const Filter& f : filters_of(*this)) {
    const std::vector<PromptRow> whole = ok(store().list_prompt_rows(f.search_view(), f.collection, f.tags));
    ASSERT_EQ(whole.size(), f.expected_size) << f.name;
    for (const std::int64_t size : sizes) {
      SCOPED_TRACE(std::string(f.name) + ", windows of " + std::to_string(size));
      // Equality with the whole list rules out both a skipped and a repeated row at the window
      // edges, where tied times would show an unstable order.
      EXPECT_EQ(concatenated(size, whole.size(),
                             [&](std::int64_t limit, std::int64_t offset) {
                               return ok(store().list_prompt_rows(f.search_view(), f.collection, f.tags, limit, offset));
                             }),
                whole);
    }
    // Offsets count from 0, so the size of the list is the first offset past its end. For a filter
    // that matches nothing this is offset 0 on an empty list.
    const std::int64_t past_end = static_cast<std::int64_t>(whole.size());
    EXPECT_TRUE(ok(store().list_prompt_rows(f.search_view(), f.collection, f.tags, 3, past_end)).empty()) << f.name;
    // An offset alone keeps the rest.
    if (whole.size() > 2) {
      // SQLite accepts OFFSET only together with LIMIT, so an offset without a limit is a case of
      // its own for the statement builder.
      EXPECT_EQ(ok(store().list_prompt_rows(f.search_view(), f.collection, f.tags, std::nullopt, 2)),
                std::vector<PromptRow>(whole.begin() + 2, whole.end()))
          << f.name;
    }
  }
  const std::vector<PromptRow> trash = ok(store().list_trashed_prompt_rows());
  ASSERT_EQ(ids_of_rows(trash), (Ids{trashed[0], trashed[2], trashed[1]}));
  for (const std::int64_t size : sizes) {
    SCOPED_TRACE("trash, windows of " + std::to_string(size));
    EXPECT_EQ(concatenated(size, trash.size(),
                           [&](std::int64_t limit, std::int64_t offset) {
                             return ok(store().list_trashed_prompt_rows(limit, offset));
                           }),
              trash);
  }
  // The trash has its own list function, so the offset alone and the offset past its three prompts
  // are tried on it again.
  EXPECT_EQ(ok(store().list_trashed_prompt_rows(std::nullopt, 1)), std::vector<PromptRow>(trash.begin() + 1, trash.end()));
  EXPECT_TRUE(ok(store().list_trashed_prompt_rows(5, 3)).empty());
}

TEST_F(PromptRowsTest, RowsCarryTheTrimmedHeadNotTheBody) {
  // Gives prompt 3 a copy time, so that the row can be seen to carry it.
  ok(store().mark_prompt_copied(ids[2]));
  const std::vector<PromptRow> rows = ok(store().list_prompt_rows(std::nullopt, home, std::nullopt));
  ASSERT_EQ(rows.size(), 2u);
  // Home holds prompts 3 and 7, tied in time; 7 has the higher id and comes first, so the second
  // row is prompt 3.
  const PromptRow& row = rows[1];
  EXPECT_EQ(row.id, ids[2]);
  EXPECT_EQ(row.head, std::string(513, 'x'));  // from its first letter, cut after the first past 512 bytes
  EXPECT_EQ(row.collection_id, home);
  EXPECT_TRUE(row.last_copied_at.has_value());
  // The body starts with 700 spaces, yet the head stays empty because the title has text.
  const std::vector<PromptRow> eight = ok(store().list_prompt_rows("eight", std::nullopt, std::nullopt));
  ASSERT_EQ(eight.size(), 1u);
  EXPECT_EQ(eight[0].head, "") << "a titled row carries no head";
  // The title consists of white space alone, including a Unicode line separator, so the row needs
  // its head. The body is short and comes back whole.
  const std::vector<PromptRow> blank = ok(store().list_prompt_rows("head wanted", std::nullopt, std::nullopt));
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_EQ(blank[0].head, "Blank title, head wanted");
}

// A row reads the body only for a title without ASCII letters or digits:
// blank ones get the head, the others (punctuation, other scripts) none.
TEST_F(StoreTest, RowsReadTheBodyOnlyWhereTheTitleMayBeBlank) {
  // The titles are all different and serve as the key for finding each row's expected head. Line
  // breaks inside a body stay in its head; only the leading spaces go.
  const struct {
    const char* title;
    const char* head;
  } cases[] = {
      {"", "body 0\nmore"},
      {" \t\u00A0\u3000\uFEFF", "body 1\nmore"},
      {"!!! ?", ""},
      {"\u65E5\u672C", ""},
      {"x", ""},
      {" 7 ", ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The index is written into the body, so a head taken from the wrong prompt would differ from
    // the expected one.
    ok(store().create_prompt(cases[i].title, "  body " + std::to_string(i) + "\nmore", std::nullopt));
  }
  // The order matters: the live pass runs first, then the second pass moves the same prompts to
  // the trash and expects the same heads from the other list.
  for (const bool trashed : {false, true}) {
    SCOPED_TRACE(trashed ? "trash" : "live");
    if (trashed) {
      for (const PromptRow& row : ok(store().list_prompt_rows(std::nullopt, std::nullopt, std::nullopt))) {
        ok(store().trash_prompt(row.id));
      }
    }
    std::vector<PromptRow> rows = trashed ? ok(store().list_trashed_prompt_rows())
                                          : ok(store().list_prompt_rows(std::nullopt, std::nullopt, std::nullopt));
    ASSERT_EQ(rows.size(), std::size(cases));
    for (const PromptRow& row : rows) {
      // Looks the case up by title, so the test does not depend on the order of prompts made in
      // quick succession.
      const auto* c = std::find_if(std::begin(cases), std::end(cases), [&](const auto& k) { return row.title == k.title; });
      // The pointer is dereferenced on the next line, so a title that matches no case has to stop
      // the test here.
      ASSERT_NE(c, std::end(cases)) << row.title;
      EXPECT_EQ(row.head, c->head) << "title '" << row.title << "'";
    }
  }
}

// SQLite reads a negative LIMIT as no limit at all, so -1 passed through would return the whole
// list. Zero is refused too, and with the same message.
TEST_F(PromptRowsTest, ALimitBelowOneIsRefused) {
  for (const std::int64_t limit : {0, -1, -9000}) {
    SCOPED_TRACE(limit);
    const std::string message =
        "A list's limit must be at least 1 (or none for every prompt), not " + std::to_string(limit);
    EXPECT_EQ(error_of(store().list_prompts(std::nullopt, std::nullopt, std::nullopt, limit)), message);
    EXPECT_EQ(error_of(store().list_prompt_rows("reply", work, std::nullopt, limit)), message);
    // A valid offset beside the bad limit must not change the answer.
    EXPECT_EQ(error_of(store().list_prompt_rows("reply", work, std::nullopt, limit, 0)), message);
    EXPECT_EQ(error_of(store().list_trashed_prompt_rows(limit)), message);
  }
}

// SQLite treats a negative OFFSET as 0, which would hide a caller's mistake as a normal first
// page. The refusal applies with and without a limit and in both lists.
TEST_F(PromptRowsTest, ANegativeOffsetIsRefused) {
  for (const std::int64_t offset : {-1, -9000}) {
    SCOPED_TRACE(offset);
    const std::string message =
        "A list's offset must be at least 0 (or none to start at the first prompt), not " + std::to_string(offset);
    EXPECT_EQ(error_of(store().list_prompt_rows(std::nullopt, std::nullopt, std::nullopt, 10, offset)), message);
    EXPECT_EQ(error_of(store().list_prompt_rows("reply", work, std::vector<std::int64_t>{tag_a}, std::nullopt, offset)),
              message);
    EXPECT_EQ(error_of(store().list_trashed_prompt_rows(10, offset)), message);
    EXPECT_EQ(error_of(store().list_trashed_prompt_rows(std::nullopt, offset)), message);
  }
}

// An offset and a cursor are two ways to say where a window starts. Even offset 0, which skips
// nothing, counts as given and clashes with the cursor.
TEST_F(PromptRowsTest, AnOffsetWithACursorIsRefused) {
  const ListCursor after{"2026-01-01 00:00:00", 3};
  EXPECT_EQ(error_of(store().list_prompt_rows("reply", std::nullopt, std::nullopt, 10, 0, after)),
            "A list either skips a number of prompts or continues after one, not both");
  ListStatement trash;
  // Here the offset is absent, so the cursor alone is the reason for the refusal: the trash does
  // not support continuing after a prompt.
  EXPECT_EQ(build_trashed_list(trash, ListColumns::rows, {10, std::nullopt, after}).error().message,
            "The trash is listed by number of prompts skipped, not after a prompt");
}

// Checks the summary against fixed numbers first and then against the single count functions, so
// an error shared by both ways of counting would still be noticed.
TEST_F(PromptRowsTest, CountSummaryAgreesWithTheSingleCounts) {
  const CountSummary summary = ok(store().count_summary());
  EXPECT_EQ(summary.all, 11);
  EXPECT_EQ(summary.trash, 3);
  // By name, then id: Empty, Home, Work, Work again.
  const std::vector<CountSummary::InCollection> expected = {{empty, 0}, {home, 2}, {work, 5}, {work_again, 1}};
  EXPECT_EQ(summary.collections, expected);

  std::vector<std::int64_t> listed;
  for (const Collection& c : ok(store().list_collections())) listed.push_back(c.id);
  // The loop below pairs both vectors by position, which also requires the summary to be in the
  // same order as list_collections.
  ASSERT_EQ(listed.size(), summary.collections.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(summary.collections[i].id, listed[i]);
    EXPECT_EQ(summary.collections[i].count, ok(store().count_prompts(listed[i])));
  }
  EXPECT_EQ(summary.all, ok(store().count_prompts(std::nullopt)));
  EXPECT_EQ(summary.trash, ok(store().count_trashed_prompts()));
}

TEST_F(StoreTest, CountSummaryOfAnEmptyLibrary) {
  EXPECT_EQ(ok(store().count_summary()), CountSummary{});
}

// What SQLite plans for a list.
std::string plan_of(Database& database, std::string_view sql, std::span<const Param> params) {
  std::string plan;
  // EXPLAIN QUERY PLAN describes the statement without running it. Column 3, counted from 0, holds
  // the readable description of each step, which the tests search for index names.
  ok(database.query("EXPLAIN QUERY PLAN " + std::string(sql), params,
                    [&plan](const Row& row) { plan += row.text(3) + "\n"; }));
  return plan;
}

// Checks how SQLite would read each list, not what it returns. A changed ORDER BY, condition or
// index can leave the results right and still fail here.
TEST_F(PromptRowsTest, ListsWithALimitOrACollectionReadTheirIndexInOrder) {
  struct Case {
    const char* name;
    std::optional<std::string> search;
    std::optional<std::int64_t> collection;
    ListWindow window;
    const char* index;  // null: the table in its own order, then sorted
  };
  // Offset 200 is well past the 11 prompts, which does not matter since the statements are only
  // planned. An unlimited list over all collections is expected to scan the table and sort, as it
  // reads every live prompt anyway.
  const Case cases[] = {
      {"first 8", std::nullopt, std::nullopt, {8, std::nullopt}, "prompts_live_by_update"},
      {"8 from the 200th", std::nullopt, std::nullopt, {8, 200}, "prompts_live_by_update"},
      {"search, first 8", "reply", std::nullopt, {8, std::nullopt}, "prompts_live_by_update"},
      {"search, 8 from the 200th", "reply", std::nullopt, {8, 200}, "prompts_live_by_update"},
      {"collection, first 8", std::nullopt, work, {8, std::nullopt}, "prompts_live_by_collection"},
      {"collection, 8 from the 200th", std::nullopt, work, {8, 200}, "prompts_live_by_collection"},
      {"collection", std::nullopt, work, {}, "prompts_live_by_collection"},
      {"search in a collection", "reply", work, {}, "prompts_live_by_collection"},
      {"all", std::nullopt, std::nullopt, {}, nullptr},
      {"search", "reply", std::nullopt, {}, nullptr},
  };
  for (const Case& c : cases) {
   for (const ListColumns columns : {ListColumns::whole, ListColumns::rows}) {
    SCOPED_TRACE(std::string(c.name) + (columns == ListColumns::rows ? ", rows" : ", whole"));
    ListStatement statement;
    // The builder fills in both the SQL and its parameters, and plan_of needs the two together. No
    // case here filters by tags.
    ok(build_live_list(statement, columns, c.search, c.collection, std::nullopt, c.window));
    const std::string plan = plan_of(db(), statement.sql, statement.params);
    if (c.index != nullptr) {
      EXPECT_NE(plan.find(c.index), std::string::npos) << plan;
      // SQLite reports a temporary B-tree when it has to sort. Without one the rows come out of
      // the index already in order, so a limited list can stop after its last row.
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    } else {
      EXPECT_EQ(plan.find("INDEX"), std::string::npos) << plan;
      // The text is matched against SQLite's own wording and the alias p from the built statement;
      // renaming that alias breaks this check.
      EXPECT_NE(plan.find("SCAN p"), std::string::npos) << plan;
    }
   }
  }
  // Unlike the live list, the trash is expected to use its index even without a limit, so the
  // empty window is held to the same rule as the other two.
  for (const ListWindow window : {ListWindow{}, ListWindow{8, std::nullopt}, ListWindow{8, 200}}) {
    for (const ListColumns columns : {ListColumns::whole, ListColumns::rows}) {
      ListStatement statement;
      ok(build_trashed_list(statement, columns, window));
      const std::string trash = plan_of(db(), statement.sql, statement.params);
      EXPECT_NE(trash.find("prompts_trashed_by_deletion"), std::string::npos) << trash;
      EXPECT_EQ(trash.find("TEMP B-TREE"), std::string::npos) << trash;
    }
  }
}

}  // namespace
}  // namespace corvella::store::testing
