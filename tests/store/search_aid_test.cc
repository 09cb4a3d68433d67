// The search's shortcuts (the first rows of the view, the trigram index)
// against testing every row, on text chosen to trip them: case, letters
// outside ASCII, wildcards, quotes, a NUL, runs that cross a column.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/list_query.h"
#include "store/live_list.h"
#include "store/prompt_store.h"
#include "store/text_index.h"
#include "store/trim.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

using namespace std::string_literals;
using Ids = std::vector<std::int64_t>;
using Tags = std::optional<std::vector<std::int64_t>>;

TEST(TrigramQuery, AsksForEachRunOfThreeBetweenTheWildcards) {
  struct Case {
    std::string search;
    std::optional<std::string> query;
  };
  const Case cases[] = {
      {"ab", std::nullopt},
      {"a%b_c", std::nullopt},
      {"abc", R"("abc")"},
      {"abcd", R"("abc" AND "bcd")"},
      {"abab", R"("aba" AND "bab")"},
      {"aaaa", R"("aaa")"},
      {"ab%cde_fg", R"("cde")"},
      {R"(a"b)", R"("a""b")"},
      {"é_ün", std::nullopt},
      {"éün", R"("éün")"},
      {"xéün", R"("xéü" AND "éün")"},
      {"abc\0def"s, R"("abc")"},
      {"\xff" "abc", std::nullopt},
      // 15 runs, 12 asked for: an even spread.
      {"abcdefghijklmnopq", R"("abc" AND "bcd" AND "cde" AND "def" AND "fgh" AND "ghi" AND "hij" AND "ijk" AND )"
                            R"("klm" AND "lmn" AND "mno" AND "nop")"},
  };
  for (const Case& c : cases) EXPECT_EQ(trigram_query(c.search), c.query) << c.search;
  // More runs than it asks for: an even spread, first to last.
  const std::optional<std::string> long_one = trigram_query("abcdefghijklmnopqrstuvwxyz");
  ASSERT_TRUE(long_one);
  EXPECT_TRUE(long_one->starts_with(R"("abc" AND )")) << *long_one;
  EXPECT_NE(long_one->find(R"("wxy")"), std::string::npos) << *long_one;
}

// Characters that LIKE and the index treat differently, or that a query
// must quote: ASCII case pairs, a letter whose case LIKE does not fold, the
// Kelvin sign (which the index folds to "k"), wildcards and a quote.
const std::vector<std::string> kPieces = {"a", "b", "k", "A", "B", "K", "é", "É", "\u212a", "%", "_", "\"", " "};

std::string random_text(std::mt19937& random, int min_pieces, int max_pieces) {
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::string text;
  for (int n = std::uniform_int_distribution<int>(min_pieces, max_pieces)(random); n > 0; --n) {
    text += kPieces[piece(random)];
  }
  return text;
}

class SearchAidTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::mt19937 random(7);
    work = ok(store().create_collection("Work"));
    tag = ok(store().get_or_create_tag("T"));
    for (int i = 0; i < 300; ++i) {
      std::string body = random_text(random, 0, 40);
      if (i % 50 == 0) body += "\0abkab"s;  // LIKE reads up to the NUL; the index reads on
      const std::optional<std::int64_t> collection = i % 3 == 0 ? std::optional(work) : std::nullopt;
      const std::int64_t id = ok(store().create_prompt(random_text(random, 0, 8), body, collection));
      if (i % 4 == 0) ok(store().add_tag_to_prompt(id, tag));
      if (i % 7 == 0) set_updated_at(id, "2024-05-05 12:00:00");  // ties fall back to the id
      if (i % 11 == 0) ok(store().trash_prompt(id));
      ids.push_back(id);
    }
    for (int i = 0; i < 60; ++i) searches.push_back(random_text(random, 1, 5));
    for (const char* search : {"abk", "ABK", "kab", "é\u212aa", "a_b", "a%b%k", "\"ab", "ab\"", " a b", "bkab"}) {
      searches.emplace_back(search);
    }
  }

  Ids listed(std::optional<std::string_view> search, std::optional<std::int64_t> collection, const Tags& tags,
             ListWindow window, SearchAid aid) {
    ListStatement statement;
    if (aid == SearchAid::text_index) {
      const std::optional<std::string> query = trigram_query(trim_white_space(*search));
      if (!query) return listed(search, collection, tags, window, SearchAid::none);
      statement.text_query = *query;
    }
    ok(build_live_list(statement, ListColumns::rows, search, collection, tags, window, aid));
    Ids out;
    ok(db().query(statement.sql, statement.params, [&out](const Row& row) { out.push_back(row.integer(0)); }));
    return out;
  }

  // Every search through each shortcut and through the store's own choice,
  // against testing every row.
  void expect_the_same_rows() {
    const std::optional<std::int64_t> collections[] = {std::nullopt, work};
    const Tags tag_filters[] = {std::nullopt, std::vector<std::int64_t>{tag}};
    const ListWindow windows[] = {{}, {8, std::nullopt}, {5, 7}, {201, std::nullopt}, {std::nullopt, 3}};
    for (const std::string& search : searches) {
      for (const auto& collection : collections) {
        for (const Tags& tags : tag_filters) {
          SCOPED_TRACE("search '" + search + "', collection " + (collection ? "Work" : "none") +
                       (tags ? ", tag T" : ""));
          const Ids all = listed(search, collection, tags, {}, SearchAid::none);
          EXPECT_EQ(listed(search, collection, tags, {}, SearchAid::text_index), all);
          for (const ListWindow& window : windows) {
            const Ids expected = listed(search, collection, tags, window, SearchAid::none);
            const Ids first = listed(search, collection, tags, window, SearchAid::first_rows);
            // Right whenever it fills the window, which this small view always does.
            EXPECT_EQ(first, expected);
            Ids stored;
            for (const PromptRow& row :
                 ok(substring_rows(db(), search, collection, tags, window))) {
              stored.push_back(row.id);
            }
            EXPECT_EQ(stored, expected);
            if (!window.offset) {
              Ids whole;
              for (const Prompt& prompt : ok(substring_prompts(db(), search, collection, tags, {window.limit, std::nullopt, std::nullopt}))) {
                whole.push_back(prompt.id);
              }
              EXPECT_EQ(whole, expected);
            }
          }
          expect_the_rows_after(search, collection, tags, all);
        }
      }
    }
  }

  // Windows that start after a listed row (tied times included) hold the
  // rows that follow it in the whole list, through every way.
  void expect_the_rows_after(const std::string& search, std::optional<std::int64_t> collection, const Tags& tags,
                             const Ids& all) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{6}, std::size_t{150}}) {
      if (at >= all.size()) continue;
      const ListCursor after{ok(store().get_prompt(all[at]))->updated_at, all[at]};
      for (const std::optional<std::int64_t> limit : {std::optional<std::int64_t>(5), std::optional<std::int64_t>(201),
                                                      std::optional<std::int64_t>()}) {
        SCOPED_TRACE("after row " + std::to_string(at) + ", limit " + std::to_string(limit.value_or(-1)));
        const std::size_t end = limit ? std::min(all.size(), at + 1 + static_cast<std::size_t>(*limit)) : all.size();
        const Ids expected(all.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                           all.begin() + static_cast<std::ptrdiff_t>(end));
        const ListWindow window{limit, std::nullopt, after};
        for (const SearchAid aid : {SearchAid::none, SearchAid::first_rows, SearchAid::text_index}) {
          EXPECT_EQ(listed(search, collection, tags, window, aid), expected) << "aid " << static_cast<int>(aid);
        }
        Ids stored;
        for (const PromptRow& row : ok(substring_rows(db(), search, collection, tags, {limit, std::nullopt, after}))) {
          stored.push_back(row.id);
        }
        EXPECT_EQ(stored, expected);
      }
    }
  }

  std::int64_t work = 0;
  std::int64_t tag = 0;
  Ids ids;
  std::vector<std::string> searches;
};

TEST_F(SearchAidTest, EveryWayFindsTheSameRowsInTheSameOrder) { expect_the_same_rows(); }

// The index follows every write through its triggers.
TEST_F(SearchAidTest, TheIndexFollowsEditsPurgesAndRestores) {
  std::mt19937 random(11);
  for (std::size_t i = 0; i < ids.size(); i += 3) {
    ok(store().update_prompt(ids[i], random_text(random, 0, 8), random_text(random, 0, 40),
                             CollectionUpdate::keep()));
  }
  for (std::size_t i = 1; i < ids.size(); i += 10) ok(store().trash_prompt(ids[i]));
  for (std::size_t i = 1; i < ids.size(); i += 20) ok(store().purge_prompt(ids[i]));
  for (std::size_t i = 0; i < ids.size(); i += 11) {
    // A purged prompt cannot come back.
    if (i % 20 == 1) EXPECT_EQ(error_of(store().restore_prompt(ids[i])), kPromptGoneMessage);
    else ok(store().restore_prompt(ids[i]));
  }
  expect_the_same_rows();
  // FTS5's own check that the index holds exactly the table's text.
  ok(db().execute("INSERT INTO prompts_text(prompts_text) VALUES ('integrity-check')"));
}

// More rows than the first ones tested: a rare word goes through the index,
// a common one stops at the first rows, deep windows of either are right.
TEST_F(SearchAidTest, LongListsTakeTheRightShortcut) {
  for (int i = 0; i < static_cast<int>(kFirstRowsTested) + 200; ++i) {
    const bool rare = i % 97 == 0;
    ok(store().create_prompt("note " + std::to_string(i), rare ? "a Quillfeather here" : "common words", std::nullopt));
  }
  for (const char* search : {"quillfeather", "common", "words here", "note 1"}) {
    for (const ListWindow window : {ListWindow{8, std::nullopt}, ListWindow{200, 900}, ListWindow{200, 1100},
                                    ListWindow{}}) {
      SCOPED_TRACE(std::string(search) + " " + std::to_string(window.limit.value_or(-1)) + " from " +
                   std::to_string(window.offset.value_or(0)));
      Ids stored;
      for (const PromptRow& row : ok(substring_rows(db(), search, std::nullopt, std::nullopt, window))) {
        stored.push_back(row.id);
      }
      EXPECT_EQ(stored, listed(search, std::nullopt, std::nullopt, window, SearchAid::none));
    }
    // Deep windows after a listed row, as the library pages.
    const Ids all = listed(search, std::nullopt, std::nullopt, {}, SearchAid::none);
    for (const std::size_t at : {std::size_t{899}, std::size_t{1099}}) {
      if (at >= all.size()) continue;
      SCOPED_TRACE(std::string(search) + " after row " + std::to_string(at));
      const ListCursor after{ok(store().get_prompt(all[at]))->updated_at, all[at]};
      Ids stored;
      for (const PromptRow& row : ok(substring_rows(db(), search, std::nullopt, std::nullopt, {200, std::nullopt, after}))) {
        stored.push_back(row.id);
      }
      const std::size_t end = std::min(all.size(), at + 201);
      EXPECT_EQ(stored, Ids(all.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                            all.begin() + static_cast<std::ptrdiff_t>(end)));
    }
  }
}

}  // namespace
}  // namespace corvella::store::testing
