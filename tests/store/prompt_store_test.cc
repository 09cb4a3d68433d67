/*
 * Runs the prompt store against a real database and checks what its reads return and what its
 * changes leave behind. The listing tests share one fixture whose prompts get fixed, distinct
 * times, so the expected id lists are exact, order included. The change tests build their own
 * rows, set old times where a new one must show, make the change, then read back through the store
 * or with plain SQL counts. Results pass through ok, which unwraps a success, or error_of, which
 * yields the message of an expected failure.
 */
#include "store/prompt_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "store/limits.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

using Ids = std::vector<std::int64_t>;

// A small library with one prompt per second of updated_at, newest last.
class ListPromptsTest : public StoreTest {
 protected:
  // Collections and tags come first because add needs their ids. The order of the add calls fixes
  // the times: email gets second 01, review 02, shopping 03, snake 04, trashed 05, poem 06 and
  // cafe 07. A prompt inserted in between shifts the later ones, and with them the orders the
  // tests expect.
  void SetUp() override {
    StoreTest::SetUp();
    work = ok(store().create_collection("Work"));
    home = ok(store().create_collection("Home"));
    tag_a = ok(store().get_or_create_tag("A"));
    tag_b = ok(store().get_or_create_tag("B"));
    tag_c = ok(store().get_or_create_tag("C"));
    email = add("Email reply", "Write a polite REPLY to the customer", work, {tag_a});
    review = add("Code review", "Review this diff for bugs", work, {tag_b});
    shopping = add("Shopping list", "milk, eggs, 100% juice", home, {tag_a, tag_b});
    snake = add("", "snake_case names", std::nullopt, {});
    trashed = add("Trashed reply", "reply", work, {tag_a});
    poem = add("Poem", "Roses are red", std::nullopt, {tag_c});
    cafe = add("Café notes", "crème brûlée", std::nullopt, {});
    set_trashed(trashed, "2024-01-01 10:00:30");
  }

  // Creates a prompt, links its tags, then overwrites updated_at. The time is set last so that it
  // stands whatever the earlier calls wrote.
  std::int64_t add(const std::string& title, const std::string& body, std::optional<std::int64_t> collection,
                   const std::vector<std::int64_t>& tags) {
    const std::int64_t id = ok(store().create_prompt(title, body, collection));
    for (const std::int64_t tag : tags) ok(store().add_tag_to_prompt(id, tag));
    // The literal ends in "0" and the counter supplies one digit, so this works for nine prompts
    // at most: a tenth would give "10:00:010", which is no valid time and sorts before second 02.
    set_updated_at(id, "2024-01-01 10:00:0" + std::to_string(++added_));
    return id;
  }

  // Ids filled in by SetUp; the tests use them both as filters and as expected results.
  std::int64_t work = 0, home = 0, tag_a = 0, tag_b = 0, tag_c = 0;
  std::int64_t email = 0, review = 0, shopping = 0, snake = 0, trashed = 0, poem = 0, cafe = 0;

 private:
  // Prompts added so far. It is raised before use, so the first prompt gets second 01.
  int added_ = 0;
};

// Each row sets some of the three filters and leaves the others empty, so a failing row points at
// one filter or one combination. For example, "r" with tags C and B gives poem and review:
// shopping has tag B too, but no "r" in its title or body.
TEST_F(ListPromptsTest, FilterCombinations) {
  struct Case {
    const char* name;
    std::optional<std::string> search;
    std::optional<std::int64_t> collection;
    std::optional<std::vector<std::int64_t>> tags;
    Ids expected;
  };
  // Newest first, the reverse of the order of creation, and without the trashed prompt.
  const Ids all_live = {cafe, poem, snake, shopping, review, email};
  const Case cases[] = {
      {"no filter", std::nullopt, std::nullopt, std::nullopt, all_live},
      {"blank search is no search", "  \t ", std::nullopt, std::nullopt, all_live},
      {"empty tag list is no filter", std::nullopt, std::nullopt, std::vector<std::int64_t>{}, all_live},
      {"lower case finds upper case inside a word", "repl", std::nullopt, std::nullopt, {email}},
      {"search is trimmed", "  REPLY\n", std::nullopt, std::nullopt, {email}},
      {"title or body", "review", std::nullopt, std::nullopt, {review}},
      {"percent is a wildcard", "%", std::nullopt, std::nullopt, all_live},
      {"percent inside the text", "100%", std::nullopt, std::nullopt, {shopping}},
      {"underscore takes any one character", "e_c", std::nullopt, std::nullopt, {snake, email}},
      {"only ASCII letters fold", "CAFé", std::nullopt, std::nullopt, {cafe}},
      {"accented capitals fold", "CAFÉ", std::nullopt, std::nullopt, {cafe}},
      {"accented text matches itself", "brûlée", std::nullopt, std::nullopt, {cafe}},
      {"no match", "xyz", std::nullopt, std::nullopt, {}},
      {"collection", std::nullopt, work, std::nullopt, {review, email}},
      {"unknown collection", std::nullopt, 999, std::nullopt, {}},
      {"collection and search", "review", work, std::nullopt, {review}},
      {"search outside the collection", "review", home, std::nullopt, {}},
      {"one tag", std::nullopt, std::nullopt, std::vector<std::int64_t>{tag_a}, {shopping, email}},
      {"any of two tags, each once",
       std::nullopt,
       std::nullopt,
       std::vector<std::int64_t>{tag_a, tag_b},
       {shopping, review, email}},
      {"tag and collection", std::nullopt, work, std::vector<std::int64_t>{tag_a}, {email}},
      {"tags, collection and search", "E", home, std::vector<std::int64_t>{tag_a, tag_b}, {shopping}},
      {"tags and search", "r", std::nullopt, std::vector<std::int64_t>{tag_c, tag_b}, {poem, review}},
      {"trashed never listed", "Trashed", std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The view points into the case's own string, which outlives the call. A blank search is still
    // passed on as a value, not as nullopt, so it is the store that has to treat it as no search.
    const std::optional<std::string_view> search = c.search ? std::optional<std::string_view>(*c.search) : std::nullopt;
    // The filter, in update order (a search's own default is relevance).
    EXPECT_EQ(ids_of(ok(store().list_prompts(search, c.collection, c.tags, std::nullopt, ListOrder::updated))),
              c.expected);
  }
}

// "polite" occurs only in the body of the email prompt, so exactly one record comes back. No order
// is given here, unlike in the filter test.
TEST_F(ListPromptsTest, RecordsCarryEveryField) {
  // Copied before listing so that last_copied_at has a value to carry; the check of updated_at
  // below also shows that copying left second 01 in place.
  ok(store().mark_prompt_copied(email));
  const std::vector<Prompt> listed = ok(store().list_prompts("polite", std::nullopt, std::nullopt));
  ASSERT_EQ(listed.size(), 1u);
  const Prompt& prompt = listed[0];
  EXPECT_EQ(prompt.title, "Email reply");
  EXPECT_EQ(prompt.body, "Write a polite REPLY to the customer");
  EXPECT_EQ(prompt.updated_at, "2024-01-01 10:00:01");
  EXPECT_EQ(prompt.collection_id, work);
  EXPECT_TRUE(prompt.last_copied_at.has_value());
  // The creation time comes from the clock, so only its length can be known: "2024-01-01 10:00:01"
  // has 19 characters.
  EXPECT_EQ(prompt.created_at.size(), 19u);
  // Reading one prompt and listing it must build the same record, field for field.
  EXPECT_EQ(ok(store().get_prompt(email)), prompt);
}

// Trash hides a prompt from the list but not from a lookup by id. An unknown id is a success with
// an empty optional, not an error, which is why ok wraps both calls.
TEST_F(ListPromptsTest, GetPromptFindsTrashedAndNotUnknown) {
  const std::optional<Prompt> found = ok(store().get_prompt(trashed));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title, "Trashed reply");
  EXPECT_FALSE(ok(store().get_prompt(999)));
}

// SetUp adds seven prompts and trashes one, which leaves six live. Work was given three, one of
// them the trashed one, hence 2.
TEST_F(ListPromptsTest, Counts) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> collection;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"all live, in a collection or none", std::nullopt, 6},
      {"one collection's live prompts", work, 2},
      {"other collection", home, 1},
      {"unknown collection", 999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ok(store().count_prompts(c.collection)), c.expected);
  }
  EXPECT_EQ(ok(store().count_trashed_prompts()), 1);
}

// Adds no rows of its own, so each test can count whole tables and expect exact numbers.
class PromptChangesTest : public StoreTest {
 protected:
  // A time that no clock reading during a run can equal. A test sets it first and then expects a
  // different one, which proves that a change stamped the row without waiting for a second to
  // pass.
  static constexpr const char* kLongAgo = "2001-01-01 00:00:00";
};

// An optional id could not tell "leave the collection alone" from "take it out of its collection",
// so the update takes a CollectionUpdate. Title and body change in all three cases.
TEST_F(PromptChangesTest, UpdateCollectionHasThreeStates) {
  const std::int64_t first = ok(store().create_collection("First"));
  const std::int64_t second = ok(store().create_collection("Second"));
  struct Case {
    const char* name;
    CollectionUpdate update;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"keep", CollectionUpdate::keep(), first},
      {"none", CollectionUpdate::none(), std::nullopt},
      {"another", CollectionUpdate::to(second), second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh prompt in First for each case, so no case starts from the result of the one before.
    const std::int64_t id = ok(store().create_prompt("old title", "old body", first));
    set_updated_at(id, kLongAgo);
    ok(store().update_prompt(id, "new title", "new body", c.update));
    const Prompt prompt = *ok(store().get_prompt(id));
    EXPECT_EQ(prompt.collection_id, c.expected);
    EXPECT_EQ(prompt.title, "new title");
    EXPECT_EQ(prompt.body, "new body");
    EXPECT_NE(prompt.updated_at, kLongAgo);
  }
}

TEST_F(PromptChangesTest, MoveToCollectionAndOut) {
  const std::int64_t target = ok(store().create_collection("Target"));
  const std::int64_t id = ok(store().create_prompt("t", "b", std::nullopt));
  set_updated_at(id, kLongAgo);
  ok(store().move_prompt_to_collection(id, target));
  EXPECT_EQ(ok(store().get_prompt(id))->collection_id, target);
  EXPECT_NE(ok(store().get_prompt(id))->updated_at, kLongAgo);
  ok(store().move_prompt_to_collection(id, std::nullopt));
  EXPECT_EQ(ok(store().get_prompt(id))->collection_id, std::nullopt);
  // No collection has this id, so SQLite's foreign key check refuses the write and its message
  // reaches the caller unchanged. SQLite checks foreign keys only where the connection has them
  // switched on, so this also covers that setting.
  EXPECT_EQ(error_of(store().move_prompt_to_collection(id, 4242)), "FOREIGN KEY constraint failed");
}

// Follows three prompts with fixed times through trash, copy and restore, and checks the live list
// and the trash after the steps that could move a row.
TEST_F(PromptChangesTest, TrashRestoreAndCopyOrdering) {
  const std::int64_t a = ok(store().create_prompt("a", "", std::nullopt));
  const std::int64_t b = ok(store().create_prompt("b", "", std::nullopt));
  const std::int64_t c = ok(store().create_prompt("c", "", std::nullopt));
  set_updated_at(a, "2001-01-01 00:00:01");
  set_updated_at(b, "2001-01-01 00:00:02");
  set_updated_at(c, "2001-01-01 00:00:03");
  // Both helpers query again at each call, so they show the state after the latest change.
  const auto listed = [&] { return ids_of(ok(store().list_prompts(std::nullopt, std::nullopt, std::nullopt))); };
  const auto trashed = [&] { return ids_of(ok(store().list_trashed_prompts())); };

  ok(store().trash_prompt(a));
  EXPECT_EQ(listed(), (Ids{c, b}));
  EXPECT_EQ(trashed(), (Ids{a}));

  ok(store().mark_prompt_copied(b));  // copying does not reorder
  EXPECT_EQ(listed(), (Ids{c, b}));
  EXPECT_EQ(ok(store().get_prompt(b))->updated_at, "2001-01-01 00:00:02");
  EXPECT_TRUE(ok(store().get_prompt(b))->last_copied_at.has_value());

  ok(store().restore_prompt(a));  // restoring brings it to the top
  // Prompt a had the oldest time of the three, so it can only lead the list if restoring gave it a
  // new one.
  EXPECT_EQ(listed(), (Ids{a, c, b}));
  EXPECT_EQ(trashed(), Ids{});

  // The trash lists the most recently deleted first.
  set_trashed(b, "2002-01-01 00:00:01");
  // Times are set by hand because two trash calls in a row could fall within the same second and
  // leave the order open. Here c is one second later than b and so comes first.
  set_trashed(c, "2002-01-01 00:00:02");
  EXPECT_EQ(trashed(), (Ids{c, b}));
  EXPECT_EQ(ok(store().count_trashed_prompts()), 2);
}

// Trashing must lose nothing that a later restore would need: the collection and the tag links
// stay on the row.
TEST_F(PromptChangesTest, TrashKeepsCollectionAndTags) {
  const std::int64_t collection = ok(store().create_collection("Keep"));
  const std::int64_t tag = ok(store().get_or_create_tag("kept"));
  const std::int64_t id = ok(store().create_prompt("t", "b", collection));
  ok(store().add_tag_to_prompt(id, tag));
  ok(store().trash_prompt(id));
  EXPECT_EQ(ok(store().get_prompt(id))->collection_id, collection);
  EXPECT_EQ(ok(store().list_prompt_tags(id)), (std::vector<Tag>{{tag, "kept"}}));
}

// Both prompts share one tag, so there are two links before the purge and one after it, while the
// tag itself can still be found.
TEST_F(PromptChangesTest, PurgeRemovesPromptAndLinksButNotTags) {
  const std::int64_t tag = ok(store().get_or_create_tag("stays"));
  const std::int64_t live = ok(store().create_prompt("live", "", std::nullopt));
  const std::int64_t gone = ok(store().create_prompt("gone", "", std::nullopt));
  ok(store().add_tag_to_prompt(live, tag));
  ok(store().add_tag_to_prompt(gone, tag));

  ok(store().purge_prompt(gone));  // live prompts can be purged too

  EXPECT_FALSE(ok(store().get_prompt(gone)));
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompt_tags"), 1);
  EXPECT_EQ(ok(store().search_tags("stays")), (std::vector<Tag>{{tag, "stays"}}));
}

// The newest prompt has to be the purged one. SQLite by default gives a new row the highest id in
// the table plus one, so with ids 1 and 2 and 2 purged, the next prompt would be 2 again. It must
// be above 2, or an id still held somewhere would point at another prompt.
TEST_F(PromptChangesTest, NewIdsNeverReuseAPurgedOne) {
  const std::int64_t first = ok(store().create_prompt("1", "", std::nullopt));
  const std::int64_t newest = ok(store().create_prompt("2", "", std::nullopt));
  ok(store().purge_prompt(newest));
  const std::int64_t next = ok(store().create_prompt("3", "", std::nullopt));
  EXPECT_GT(newest, first);
  EXPECT_GT(next, newest);
}

// Padding in the title is kept and an empty body is allowed. Both times of a new prompt are equal,
// and it has neither a copy time nor a deletion time.
TEST_F(PromptChangesTest, CreateStartsCleanAndStoresTextAsGiven) {
  const std::int64_t collection = ok(store().create_collection("c"));
  const std::int64_t id = ok(store().create_prompt("  padded  ", "", collection));
  const Prompt prompt = *ok(store().get_prompt(id));
  EXPECT_EQ(prompt.title, "  padded  ");
  EXPECT_EQ(prompt.body, "");
  EXPECT_EQ(prompt.collection_id, collection);
  EXPECT_EQ(prompt.created_at, prompt.updated_at);
  EXPECT_FALSE(prompt.last_copied_at);
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts WHERE deleted_at IS NULL"), 1);
}

// A prompt purged in another window (another connection to the file) after
// this one read it: every change of it fails, so the editor never takes its
// text for stored, and nothing is written.
TEST_F(PromptChangesTest, ChangesOfAPromptGoneElsewhereFailAndWriteNothing) {
  // The bystander: it is read before the failing changes and compared whole afterwards.
  const std::int64_t kept = ok(store().create_prompt("t", "b", std::nullopt));
  const std::int64_t tag = ok(store().get_or_create_tag("tag"));
  const std::int64_t collection = ok(store().create_collection("c"));
  // This prompt has a collection and a tag, so moving it out or removing the tag would have had
  // something to do before the purge.
  const std::int64_t gone = ok(store().create_prompt("gone", "", collection));
  ok(store().add_tag_to_prompt(gone, tag));
  {
    // The block closes the second connection before the changes run. The store is declared after
    // the database it uses and is therefore destroyed first.
    Database other = ok(Database::open(file()));
    PromptStore elsewhere(other);
    ok(elsewhere.purge_prompt(gone));
  }
  const Prompt before = *ok(store().get_prompt(kept));
  // An id that was not handed out here, since gone is the newest prompt.
  const std::int64_t never = gone + 100;
  struct Case {
    const char* name;
    // Takes the id as an argument so that one entry serves both the purged prompt and the one that
    // never existed.
    std::function<Status(std::int64_t)> change;
  };
  const Case cases[] = {
      {"update keeping the collection",
       [&](std::int64_t id) { return store().update_prompt(id, "typed", "text", CollectionUpdate::keep()); }},
      {"update with a collection",
       [&](std::int64_t id) { return store().update_prompt(id, "typed", "text", CollectionUpdate::to(collection)); }},
      {"update out of its collection",
       [&](std::int64_t id) { return store().update_prompt(id, "typed", "text", CollectionUpdate::none()); }},
      {"move", [&](std::int64_t id) { return store().move_prompt_to_collection(id, collection); }},
      {"move out", [&](std::int64_t id) { return store().move_prompt_to_collection(id, std::nullopt); }},
      {"trash", [&](std::int64_t id) { return store().trash_prompt(id); }},
      {"restore", [&](std::int64_t id) { return store().restore_prompt(id); }},
      {"mark copied", [&](std::int64_t id) { return store().mark_prompt_copied(id); }},
      {"add a tag", [&](std::int64_t id) { return store().add_tag_to_prompt(id, tag); }},
      {"remove a tag", [&](std::int64_t id) { return store().remove_tag_from_prompt(id, tag); }},
  };
  for (const Case& c : cases) {
    for (const std::int64_t id : {gone, never}) {
      SCOPED_TRACE(std::string(c.name) + (id == gone ? " (purged elsewhere)" : " (never there)"));
      // The same message for both ids: the caller learns that the prompt is not there, not why.
      EXPECT_EQ(error_of(c.change(id)), kPromptGoneMessage);
    }
  }
  EXPECT_EQ(*ok(store().get_prompt(kept)), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts"), 1);
  // The purge took the only link with it, and the refused "add a tag" must not leave a new one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompt_tags"), 0);
  EXPECT_EQ(error_of(store().rename_collection(collection + 100, "x")), kCollectionGoneMessage);
  // Deleting what is gone already is what was asked for.
  ok(store().purge_prompt(gone));
  // Unlike the rename above, a delete of an unknown id succeeds, because the state asked for
  // already holds.
  ok(store().delete_collection(collection + 100));
}

// A change that needs no change of a prompt that is there is no failure.
TEST_F(PromptChangesTest, ChangesThatChangeNothingOfAPromptThereSucceed) {
  // The counterpart of the test above: the prompt exists, so calls that find nothing to do must
  // not be mistaken for calls on a missing prompt.
  const std::int64_t id = ok(store().create_prompt("t", "b", std::nullopt));
  const std::int64_t tag = ok(store().get_or_create_tag("tag"));
  const std::int64_t collection = ok(store().create_collection("c"));
  ok(store().update_prompt(id, "t", "b", CollectionUpdate::keep()));
  ok(store().move_prompt_to_collection(id, std::nullopt));
  ok(store().restore_prompt(id));  // not in the trash
  ok(store().remove_tag_from_prompt(id, tag));  // not linked
  ok(store().add_tag_to_prompt(id, tag));
  ok(store().add_tag_to_prompt(id, tag));  // linked already
  ok(store().trash_prompt(id));
  ok(store().trash_prompt(id));  // trashed already
  ok(store().rename_collection(collection, "c"));
  // Adding the same tag twice leaves a single link.
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompt_tags"), 1);
}

TEST_F(PromptChangesTest, HostileTextRoundTripsUnchanged) {
  // The explicit length 11 keeps both NULs (3 + 1 + 6 + 1); without it the string would end after
  // "nul". The last text is kMaxTitleBytes - 4 + 3 bytes long, one below the limit, so the "2"
  // added by the update just fits.
  const std::string texts[] = {
      "it's \"quoted\" `back`",    "'); DROP TABLE prompts;--",      "%' OR '1'='1",
      "🦊✨ émoji and 中文", std::string("nul\0inside\0", 11), // The longest title there is (the update adds one byte); limits_test.cc has the bodies.
      std::string(kMaxTitleBytes - 4, 'x') + "end",
  };
  for (const std::string& text : texts) {
    // Shortened because the longest title would flood the failure output.
    SCOPED_TRACE(text.substr(0, 40));
    const std::int64_t id = ok(store().create_prompt(text, text, std::nullopt));
    const Prompt prompt = *ok(store().get_prompt(id));
    EXPECT_EQ(prompt.title, text);
    EXPECT_EQ(prompt.body, text);
    ok(store().update_prompt(id, text + "2", text + "3", CollectionUpdate::keep()));
    EXPECT_EQ(ok(store().get_prompt(id))->body, text + "3");
    // Searching for it changes no statement, and finds it.
    const Ids found = ids_of(ok(store().list_prompts(text.substr(0, 1000), std::nullopt, std::nullopt)));
    // Looks for the id instead of comparing the whole list, since prompts from earlier rounds stay
    // and may match as well.
    EXPECT_NE(std::ranges::find(found, id), found.end());
  }
  // One row per text: the DROP TABLE text was stored as data, and the updates added no rows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts"), static_cast<std::int64_t>(std::size(texts)));
}

}  // namespace
}  // namespace corvella::store::testing
