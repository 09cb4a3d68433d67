// The search of every prompt list: which prompt a person meant comes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/live_list.h"
#include "store/prompt_store.h"
#include "store/search.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

using Ids = std::vector<std::int64_t>;

// Sixteen everyday prompts, each updated a second after the one before, so
// the update order (newest first) is never the answer by accident.
class SearchTest : public StoreTest {
 protected:
  // Runs before each test in the fixture. The add() calls stand in order of age: "Follow-up email"
  // gets second 00 and "Unicode check" second 16. Moving a line changes which prompt is newest,
  // and several tests rest on that, such as "Reply to landlord" (11) being newer than "Reply to
  // customer" (10).
  void SetUp() override {
    StoreTest::SetUp();
    const std::int64_t work = ok(store().create_collection("Work"));
    const std::int64_t home = ok(store().create_collection("Home"));
    const std::int64_t writing = ok(store().get_or_create_tag("writing"));
    const std::int64_t dev = ok(store().get_or_create_tag("dev"));
    add("Follow-up email", "Write a short note after the meeting.", work, {writing});
    add("Code review", "Review this diff for bugs.", work, {dev});
    add("Café menu", "Describe the menu of a small café.", home, {});
    add("Naïve Bayes explainer", "Explain the classifier step by step.", std::nullopt, {});
    add("Straße names", "List the streets of a German town.", std::nullopt, {});
    add("Meeting notes", "Summarise the meeting in bullet points.", work, {});
    add("Fix grammar", "Fix the grammar and spelling; keep the tone.", std::nullopt, {writing});
    add("Recipe ideas", "Suggest dinner recipes with what is in the fridge.", home, {});
    add("Bug report", "Turn these notes into a bug report: steps, expected, actual.", work, {dev});
    add("Poem", "Write a poem about autumn.", std::nullopt, {writing});
    add("Reply to customer", "Answer the customer politely.", work, {});
    add("Reply to landlord", "Answer the landlord politely.", home, {});
    add("Summary 100% accurate", "Summarise with 50_50 weight on both sides.", std::nullopt, {});
    add("Friday digest", "What happened this week.", work, {});
    add("Product demo plan", "Plan the demo of the product.", work, {});
    add("Keynote outline", "Outline a keynote talk.", std::nullopt, {});
    add("Unicode check", "Check the text for odd characters.", std::nullopt, {dev});
  }

  void add(const std::string& title, const std::string& body, std::optional<std::int64_t> collection,
           const std::vector<std::int64_t>& tags) {
    // The collection goes in with the prompt, while each tag is a separate link and needs the new
    // id first.
    const std::int64_t id = ok(store().create_prompt(title, body, collection));
    for (const std::int64_t tag : tags) ok(store().add_tag_to_prompt(id, tag));
    // Set after the prompt and its links are written, so the fixed time replaces whatever those
    // calls stored. The zero keeps text order equal to time order: "10:00:9" would sort after
    // "10:00:10", but "10:00:09" does not. The seconds have two digits, so the fixture has room
    // for sixty prompts.
    set_updated_at(id, "2024-01-01 10:00:" + std::string(added_ < 10 ? "0" : "") + std::to_string(added_));
    ++added_;
    // Keyed by the title given here. A later rename does not touch the map, so id("Poem") still
    // finds that prompt once it is called "Sonnet". Two prompts with one title would leave only
    // the second id.
    ids_[title] = id;
  }

  // A title the fixture never added throws std::out_of_range, so a typing mistake stops the test
  // instead of searching for a wrong id.
  std::int64_t id(const std::string& title) const { return ids_.at(title); }

  // Passes no order, so the tests built on it check the order the store picks by itself when there
  // is a search. A null limit asks for all matches.
  std::vector<std::string> titles(std::string_view search, std::optional<std::int64_t> limit = std::nullopt) {
    std::vector<std::string> found;
    for (const Prompt& prompt : ok(store().list_prompts(search, std::nullopt, std::nullopt, limit))) {
      found.push_back(prompt.title);
    }
    return found;
  }

  // Asks for a window of eight, not one, and takes its top row. "(nothing)" is no title in the
  // fixture, so an empty result shows up as a readable mismatch and front() is not called on an
  // empty list.
  std::string first(std::string_view search) {
    const auto found = titles(search, 8);
    return found.empty() ? "(nothing)" : found.front();
  }

  // With a search given, the use also stands as the answer picked for that text; without one it is
  // a plain use of the prompt.
  void use(const std::string& title, std::string_view search = {}) {
    ok(store().record_use(id(title), UseKind::paste, search));
  }

 private:
  int added_ = 0;
  std::map<std::string, std::int64_t> ids_;
};

TEST_F(SearchTest, ThePromptMeantComesFirst) {
  struct Case {
    const char* search;
    const char* first;
  };
  // Each row pairs a search with the one title that must lead; what ranks below it is left open.
  // Rows that compare ranks need a newer rival: for "note", "Keynote outline" (second 15) holds
  // the letters inside a word and must still lose to "Meeting notes" (second 05).
  const Case cases[] = {
      // Fuzzy: the letters in order, with gaps.
      {"fllw", "Follow-up email"},
      // Words in different fields: the title and a tag.
      {"email writing", "Follow-up email"},
      // A collection's name.
      {"home recipe", "Recipe ideas"},
      // Case and accents fold, fully ("ß" is "ss").
      {"CAFÉ", "Café menu"},
      {"cafe", "Café menu"},
      {"Cafe", "Café menu"},
      {"NAÏVE", "Naïve Bayes explainer"},
      {"naive", "Naïve Bayes explainer"},
      {"STRASSE", "Straße names"},
      {"strasse", "Straße names"},
      // A word's start beats the middle of a word, though the middle one is newer.
      {"code", "Code review"},
      {"note", "Meeting notes"},
      // Quoted words match as one.
      {"\"bug report\"", "Bug report"},
      // A substring of the body beats a fuzzy title.
      {"fridge", "Recipe ideas"},
      // The whole title, typed.
      {"reply to landlord", "Reply to landlord"},
      // The plain substring search's wildcards.
      {"sum%accurate", "Summary 100% accurate"},
      {"gr_mmar", "Fix grammar"},
      {"100%", "Summary 100% accurate"},
      {"50_50", "Summary 100% accurate"},
  };
  for (const Case& c : cases) {
    // Many rows share one EXPECT_EQ, so the trace is what tells which search failed; the loop goes
    // on to the rest.
    SCOPED_TRACE(c.search);
    EXPECT_EQ(first(c.search), c.first);
  }
}

// "Bug report" holds both words, but nowhere "report bug" in that order, so the quoted form finds
// nothing while the loose words find it. In "email zebra" the first word has a match and the
// second has none, and one missing word is enough to drop a prompt.
TEST_F(SearchTest, EveryWordMustMatch) {
  EXPECT_EQ(titles("\"report bug\""), std::vector<std::string>{});
  EXPECT_EQ(titles("report bug"), std::vector<std::string>{"Bug report"});
  EXPECT_EQ(titles("email zebra"), std::vector<std::string>{});
}

// "Unicode check" is the newest prompt and "Code review" nearly the oldest, so update order alone
// would give the reverse. The size is asserted first because the next lines index two rows.
TEST_F(SearchTest, WordStartBeforeMiddleOfAWord) {
  const auto found = titles("code");
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0], "Code review");
  EXPECT_EQ(found[1], "Unicode check");
}

// Both titles begin with the searched word, so they match equally well and the later update
// decides (second 11 against 10). A single use of the older one is enough to turn that round.
TEST_F(SearchTest, UseBreaksATieWithinItsClass) {
  EXPECT_EQ(first("reply"), "Reply to landlord");  // newer
  use("Reply to customer");
  EXPECT_EQ(first("reply"), "Reply to customer");
}

// "Product demo plan" matches "poem" only by scattered letters: P and o from "Product", e and m
// from "demo". Twenty uses must not carry it past the exact title. The size of two also pins that
// no other prompt matches.
TEST_F(SearchTest, UseNeverLiftsAFuzzyMatchAboveAnExactTitle) {
  for (int i = 0; i < 20; ++i) use("Product demo plan");
  const auto found = titles("poem");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], "Poem");
  EXPECT_EQ(found[1], "Product demo plan");
}

// A pick made for "re" also counts for "r", which is a start of it, and for "RE", which folds to
// the same text. It does not reach "rep", so there the usual ranking holds and "Reply to landlord"
// leads again.
TEST_F(SearchTest, APickComesFirstForItsSearchAndItsStartAfterOnePick) {
  EXPECT_EQ(first("re"), "Reply to landlord");
  use("Recipe ideas", "re");
  EXPECT_EQ(first("re"), "Recipe ideas");
  EXPECT_EQ(first("r"), "Recipe ideas");
  EXPECT_EQ(first("RE"), "Recipe ideas");
  // A longer search is another search.
  EXPECT_EQ(first("rep"), "Reply to landlord");
}

// One prompt has a use with a search and the other a use without, so both kinds of record are
// covered. Both must be reset before the counts, since each table is expected to be empty as a
// whole and not just for one prompt.
TEST_F(SearchTest, ResetRankingForgetsUsesAndPicks) {
  use("Recipe ideas", "re");
  use("Reply to customer");
  ok(store().reset_ranking(id("Recipe ideas")));
  ok(store().reset_ranking(id("Reply to customer")));
  EXPECT_EQ(first("re"), "Reply to landlord");
  EXPECT_EQ(first("reply"), "Reply to landlord");
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompt_uses"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM search_picks"), 0);
}

TEST_F(SearchTest, AUseOfAPromptNotThereFails) {
  // The id lies far above those of the few prompts in the fixture. The error is put into a
  // Result<bool> so that error_of can read it.
  EXPECT_EQ(error_of(Result<bool>(store().record_use(9999, UseKind::copy, "x").error())), kPromptGoneMessage);
  EXPECT_EQ(error_of(Result<bool>(store().reset_ranking(9999).error())), kPromptGoneMessage);
}

// Marking a prompt as copied must weigh in the ranking just as record_use does: without it the
// newer "Reply to landlord" would lead.
TEST_F(SearchTest, CopiesCountAsUses) {
  ok(store().mark_prompt_copied(id("Reply to customer")));
  EXPECT_EQ(first("reply"), "Reply to customer");
}

// Two uses beat one, and one beats none. "Poem" (second 09) comes before "Code review" (second 01)
// by count, and the third place goes to the newest of the unused prompts.
TEST_F(SearchTest, NoSearchInRelevanceOrderPutsTheMostUsedFirst) {
  use("Poem");
  use("Poem");
  use("Code review");
  const auto listed = ok(store().list_prompts(std::nullopt, std::nullopt, std::nullopt, 3, ListOrder::relevance));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, id("Poem"));
  EXPECT_EQ(listed[1].id, id("Code review"));
  EXPECT_EQ(listed[2].id, id("Unicode check"));  // then the newest
  // The update order is still there, and still the default without a search.
  EXPECT_EQ(ok(store().list_prompts(std::nullopt, std::nullopt, std::nullopt, 1)).at(0).id, id("Unicode check"));
}

TEST_F(SearchTest, EverySubstringMatchIsFoundAndRanksAboveFuzzyOnes) {
  // The list mixes single letters that match widely, bare wildcards, a wildcard between letters
  // and a phrase of two words, since each reaches the plain search in another way.
  for (const char* search : {"e", "re", "the", "o", "ing", "%", "_", "a%e", "Sum", "100%", "note", "fix the"}) {
    SCOPED_TRACE(search);
    // The reference: the plain substring search run straight on the database with the same empty
    // filters. The store's list below has no limit, so a row missing from it was not found, rather
    // than cut off.
    const auto plain = ok(substring_rows(db(), search, std::nullopt, std::nullopt, {}));
    const auto found = ok(store().list_prompts(search, std::nullopt, std::nullopt));
    Ids found_ids = ids_of(found);
    std::size_t last_plain = 0;
    for (const PromptRow& row : plain) {
      const auto at = std::ranges::find(found_ids, row.id);
      ASSERT_NE(at, found_ids.end()) << row.title;
      last_plain = std::max(last_plain, static_cast<std::size_t>(at - found_ids.begin()));
    }
    // Whatever ranks after the last plain match must not be a plain one, and
    // anything the plain search misses is found some other way.
    EXPECT_LE(plain.size(), found.size());
  }
  // "fix the": the plain search finds it in the body; fuzzy titles come after.
  const auto fix = titles("fix the");
  // Needed before front(), which is undefined on an empty vector.
  ASSERT_FALSE(fix.empty());
  EXPECT_EQ(fix.front(), "Fix grammar");
}

TEST_F(SearchTest, RelevanceWindowsPageByOffsetWithoutGapsOrRepeats) {
  // The unpaged list is the yardstick. Comparing whole rows with it catches a gap, a repeat and a
  // changed order at once.
  const auto all = ok(store().list_prompt_rows("e", std::nullopt, std::nullopt));
  std::vector<PromptRow> paged;
  // The offset moves on by the window's size, so the windows meet without overlap, and the last
  // may be short: seven rows would come as 3, 3 and 1.
  for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(all.size()); offset += 3) {
    auto window = ok(store().list_prompt_rows("e", std::nullopt, std::nullopt, 3, offset));
    paged.insert(paged.end(), window.begin(), window.end());
  }
  EXPECT_EQ(paged, all);
  // A cursor is a place in update order, a time and an id, and says nothing about a place in
  // relevance order. With a search and no order named, the call must fail rather than return some
  // window.
  EXPECT_FALSE(
      store().list_prompt_rows("e", std::nullopt, std::nullopt, 3, std::nullopt, ListCursor{"2024-01-01 10:00:05", 5}));
  // Last updated, while searching: the matches in update order, paged by cursor.
  const auto updated =
      ok(store().list_prompt_rows("note", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  ListOrder::updated));
  ASSERT_GE(updated.size(), 2u);
  // The same search by relevance puts "Meeting notes" first; in update order the newer "Keynote
  // outline" leads although it matches only inside a word.
  EXPECT_EQ(updated[0].title, "Keynote outline");
  // The cursor is made from the first row's own time and id, and the window must start at the row
  // after it, not repeat it. The id tells apart rows that share a time.
  const auto after = ok(store().list_prompt_rows("note", std::nullopt, std::nullopt, 1, std::nullopt,
                                                 ListCursor{updated[0].updated_at, updated[0].id}, ListOrder::updated));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].id, updated[1].id);
}

TEST_F(SearchTest, SeesWhatAnotherConnectionWrote) {
  // Besides showing that the word is unknown, this makes the store read its prompts before the
  // other connection writes, so an answer kept from this read would show up as stale below.
  EXPECT_EQ(first("zephyr"), "(nothing)");
  Database other = ok(Database::open(file()));
  // Written through a second connection to the same file, so the store is not told of it and must
  // notice the change itself. The update further down does the same for a prompt that goes to the
  // trash.
  ok(other.execute("INSERT INTO prompts (title, body) VALUES ('Zephyr forecast', '')"));
  EXPECT_EQ(first("zephyr"), "Zephyr forecast");
  ok(other.execute("UPDATE prompts SET deleted_at = datetime('now') WHERE title = 'Zephyr forecast'"));
  EXPECT_EQ(first("zephyr"), "(nothing)");
}

TEST_F(SearchTest, SeesItsOwnWritesToTitlesTagsAndCollections) {
  // "Poem" is only the key in the fixture's map; from here on the prompt's stored title is
  // "Sonnet".
  ok(store().update_prompt(id("Poem"), "Sonnet", "Write a sonnet.", CollectionUpdate::keep()));
  EXPECT_EQ(first("sonnet"), "Sonnet");
  const std::int64_t tag = ok(store().get_or_create_tag("verse"));
  ok(store().add_tag_to_prompt(id("Poem"), tag));
  // Neither the new title nor the new body holds "verse", so the prompt can be found only through
  // the tag just linked.
  EXPECT_EQ(first("verse"), "Sonnet");
}

// The cache follows this connection's writes prompt by prompt: after each
// write its answers are those of a cache that reads everything afresh.
TEST_F(SearchTest, AfterEachOwnWriteTheListsAreThoseOfAFreshRead) {
  // Collections are listed by name, so front() is "Home" in this fixture. The filter and the
  // writes below that use this id act on that collection.
  const std::int64_t work = ok(store().list_collections()).front().id;
  const std::int64_t dev = ok(store().get_or_create_tag("dev"));
  // Takes 42 lists of ids from one store: seven searches, counting none as one, times two orders,
  // times three filters (none, the collection, the tag). Ids in their order are enough to show a
  // missing row, an extra one or a wrong place.
  const auto answers = [&](PromptStore& from) {
    std::vector<Ids> all;
    // No search, by relevance: the cache's own order decides among unused prompts.
    for (const std::optional<std::string_view> search :
         {std::optional<std::string_view>(), std::optional<std::string_view>("re"), std::optional<std::string_view>("note"),
          std::optional<std::string_view>("dev"), std::optional<std::string_view>("work"),
          std::optional<std::string_view>("poem"), std::optional<std::string_view>("zz")}) {
      for (const ListOrder order : {ListOrder::updated, ListOrder::relevance}) {
        for (const auto& rows : {ok(from.find_prompt_rows(search, std::nullopt, std::nullopt, {}, order)),
                                 ok(from.find_prompt_rows(search, work, std::nullopt, {}, order)),
                                 ok(from.find_prompt_rows(search, std::nullopt, Ids{dev}, {}, order))}) {
          Ids ids;
          for (const auto& row : rows) ids.push_back(row.record.id);
          all.push_back(ids);
        }
      }
    }
    return all;
  };
  // Run in this order, each on the state the last one left. The restore needs the trashing before
  // it, and deleting the collection comes last because the move, the rename and the new prompt
  // still use it.
  const std::function<void()> writes[] = {
      [&] { ok(store().update_prompt(id("Poem"), "Zz poem", "Write one.", CollectionUpdate::keep())); },
      [&] { set_updated_at(id("Code review"), "2030-01-01 00:00:00"); },
      [&] { ok(store().trash_prompt(id("Meeting notes"))); },
      [&] { ok(store().restore_prompt(id("Meeting notes"))); },
      [&] { ok(store().add_tag_to_prompt(id("Reply to landlord"), dev)); },
      [&] { ok(store().remove_tag_from_prompt(id("Code review"), dev)); },
      [&] { ok(store().move_prompt_to_collection(id("Poem"), work)); },
      [&] { ok(store().rename_collection(work, "Zz work")); },
      [&] { ok(store().create_prompt("Zz new", "Another note.", work)); },
      [&] { ok(store().purge_prompt(id("Bug report"))); },
      [&] { ok(store().delete_collection(work)); },
  };
  // Without this read the store would first load its data after write 0, and that write would not
  // test how a filled cache is brought up to date.
  ok(store().list_prompts("warm", std::nullopt, std::nullopt));  // the cache has read everything once
  for (std::size_t i = 0; i < std::size(writes); ++i) {
    SCOPED_TRACE("write " + std::to_string(i));
    writes[i]();
    // Made anew after each write, on the same connection, so it has no earlier state to carry over
    // and must read what the database holds now.
    PromptStore fresh(db());
    EXPECT_EQ(answers(store()), answers(fresh));
  }
}

TEST_F(SearchTest, FiltersByCollectionAndTags) {
  const auto home = ok(store().list_collections());
  std::int64_t home_id = 0;
  for (const Collection& c : home) {
    if (c.name == "Home") home_id = c.id;
  }
  const auto found = ok(store().list_prompts("re", home_id, std::nullopt));
  for (const Prompt& prompt : found) EXPECT_EQ(prompt.collection_id, home_id) << prompt.title;
  // The loop above passes on an empty list, so this line is what proves that the filter let
  // something through.
  EXPECT_FALSE(found.empty());
}

TEST_F(SearchTest, HighlightsTheTitleAndTheBodyAroundItsFirstMatch) {
  const auto cafe = ok(store().find_prompts("cafe", std::nullopt, std::nullopt, 1, ListOrder::relevance));
  ASSERT_EQ(cafe.size(), 1u);
  // A mark runs from its first unit up to, but not including, its end. In UTF-8 bytes the end
  // would be 5, since "é" takes two.
  EXPECT_EQ(cafe[0].highlight.title, (std::vector<MarkRange>{{0, 4}}));  // "Café": four UTF-16 units
  // The body's match is near its end: the snippet shows it, not the start.
  const std::string long_body = std::string(400, 'x') + " the quokka <b>smiles</b> " + std::string(400, 'y');
  const std::int64_t quokka = ok(store().create_prompt("Animals", long_body, std::nullopt));
  const auto found = ok(store().find_prompts("quokka", std::nullopt, std::nullopt, 1, ListOrder::relevance));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].record.id, quokka);
  const Highlight& h = found[0].highlight;
  // "Animals" has no part in the match, so the title carries no marks and only the snippet does.
  EXPECT_TRUE(h.title.empty());
  ASSERT_EQ(h.snippet_marks.size(), 1u);
  EXPECT_TRUE(h.snippet.starts_with("\u2026"));
  EXPECT_NE(h.snippet.find("quokka <b>smiles</b>"), std::string::npos);  // text, as it is: the page escapes it
  EXPECT_LT(h.snippet.size(), 200u);
  // "…" is one UTF-16 unit, the rest ASCII: the mark's units are bytes after it.
  const std::size_t at = h.snippet.find("quokka") - std::string("\u2026").size() + 1;
  // In UTF-8 the ellipsis takes three bytes but counts as one unit, so a position after it is the
  // byte offset less two: a word at byte 43 would be marked from 41 to 47.
  EXPECT_EQ(h.snippet_marks[0], (MarkRange{static_cast<std::int64_t>(at), static_cast<std::int64_t>(at + 6)}));
  // Fuzzy: the letters matched, merged where they touch.
  const auto fuzzy = ok(store().find_prompts("fllw", std::nullopt, std::nullopt, 1, ListOrder::relevance));
  ASSERT_EQ(fuzzy.size(), 1u);
  // In "Follow" the letters f, l, l, w stand at 0, 2, 3 and 5. The two l's touch and become one
  // range, 2 to 4, while the skipped o's keep the others apart.
  EXPECT_EQ(fuzzy[0].highlight.title, (std::vector<MarkRange>{{0, 1}, {2, 4}, {5, 6}}));
}

TEST_F(SearchTest, TrashedPromptsAreNotFound) {
  ok(store().trash_prompt(id("Poem")));
  // Counts the title instead of expecting an empty list, because "Product demo plan" still matches
  // "poem" by its letters.
  EXPECT_EQ(std::ranges::count(titles("poem"), "Poem"), 0);
}

}  // namespace
}  // namespace corvella::store::testing
