/*
 * Checks the names and links of tags and collections as the store keeps them, each test on the
 * fixture's own database. Both kinds of name are trimmed, but a blank tag is refused while a blank
 * collection gets a default name, and tags are unique where collections are not. The tests act
 * through the store and then read back through it, or through SQL where the row itself matters.
 * Trashing runs through both halves: it decides which tags count as in use and what happens to the
 * prompts of a deleted collection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/prompt_store.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

using TagNames = std::vector<std::string>;

TagNames names_of(const std::vector<Tag>& tags) {
  TagNames names;
  for (const Tag& tag : tags) names.push_back(tag.name);
  return names;
}

class TagTest : public StoreTest {};

TEST_F(TagTest, GetOrCreateTrimsAndMatchesExactly) {
  const std::int64_t work = ok(store().get_or_create_tag("work"));
  struct Case {
    const char* name;
    std::string in;
    bool same_as_work;
  };
  // Padding goes, including the ideographic space and the no-break space, which a trim that knows
  // only ASCII would leave. Letter case and inner spaces stay part of the name.
  const Case cases[] = {
      {"same name", "work", true},
      {"padded", "  work \t", true},
      {"Unicode padding", "\u3000work\u00A0\n", true},
      {"other letter case", "Work", false},
      {"inner space", "wo rk", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t id = ok(store().get_or_create_tag(c.in));
    EXPECT_EQ(id == work, c.same_as_work);
    EXPECT_EQ(ok(store().get_or_create_tag(c.in)), id) << "a second call finds the same tag";
  }
  // "work", "Work" and "wo rk": the padded forms and all the second calls added no row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags WHERE name = 'work'"), 1);
}

TEST_F(TagTest, BlankNameIsRefusedAndWritesNothing) {
  for (const std::string name : {"", "   ", "\t\n", "\u00A0\u3000"}) {
    // The names are blank, so the trace shows little more than white space; the last one is made
    // of Unicode spaces alone.
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of(store().get_or_create_tag(name)), "Tag name is empty");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags"), 0);
}

TEST_F(TagTest, DuplicateNameFailsOnTheUniqueConstraint) {
  ok(store().get_or_create_tag("dup"));
  EXPECT_EQ(error_of(db().execute("INSERT INTO tags (name) VALUES ('dup')")), "UNIQUE constraint failed: tags.name");
  // The constraint compares letter case too, so "DUP" is a name of its own, in line with
  // get_or_create_tag keeping "Work" apart from "work".
  EXPECT_TRUE(db().execute("INSERT INTO tags (name) VALUES ('DUP')"));
}

TEST_F(TagTest, SearchTags) {
  for (const char* name :
       {"zeta task", "Alpha task", "beta task", "Gamma task", "delta task", "Epsilon task", "eta task", "Theta task",
        "iota task", "Kappa task", "lambda task", "Mu task", "task", "big_task", "bigXtask"}) {
    ok(store().get_or_create_tag(name));
  }
  struct Case {
    const char* name;
    std::string text;
    TagNames expected;
  };
  // Results come in byte order, capitals before small letters, and "bigXtask" before "big_task"
  // because X (0x58) is below the underscore (0x5F). All fifteen names hold "task", so the limit
  // of ten drops the last five. For " ta" twelve names have the space, and "lambda task" and "zeta
  // task" are cut.
  const Case cases[] = {
      {"at most ten, upper-case initials first",
       "task",
       {"Alpha task", "Epsilon task", "Gamma task", "Kappa task", "Mu task", "Theta task", "beta task", "bigXtask",
        "big_task", "delta task"}},
      {"letter case ignored for ASCII", "ALPHA", {"Alpha task"}},
      {"leading space counts",
       " ta",
       {"Alpha task", "Epsilon task", "Gamma task", "Kappa task", "Mu task", "Theta task", "beta task", "delta task",
        "eta task", "iota task"}},
      {"untrimmed trailing space", "task ", {}},
      {"underscore is a wildcard", "big_t", {"bigXtask", "big_task"}},
      {"percent is a wildcard", "z%k", {"zeta task"}},
      {"empty text lists the first ten",
       "",
       {"Alpha task", "Epsilon task", "Gamma task", "Kappa task", "Mu task", "Theta task", "beta task", "bigXtask",
        "big_task", "delta task"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names_of(ok(store().search_tags(c.text))), c.expected);
  }
}

TEST_F(TagTest, LinksAndTagsInUse) {
  // Two prompts and three tags cover the cases: a tag on both prompts, a tag only on the one that
  // goes to the trash, and a tag on none.
  const std::int64_t live = ok(store().create_prompt("live", "", std::nullopt));
  const std::int64_t binned = ok(store().create_prompt("binned", "", std::nullopt));
  const std::int64_t shared = ok(store().get_or_create_tag("shared"));
  const std::int64_t only_trashed = ok(store().get_or_create_tag("only trashed"));
  const std::int64_t unused = ok(store().get_or_create_tag("Unused"));
  ok(store().add_tag_to_prompt(live, shared));
  ok(store().add_tag_to_prompt(live, shared));  // twice: still one link
  ok(store().add_tag_to_prompt(binned, shared));
  ok(store().add_tag_to_prompt(binned, only_trashed));
  ok(store().trash_prompt(binned));

  EXPECT_EQ(count("SELECT COUNT(*) FROM prompt_tags WHERE prompt_id = " + std::to_string(live)), 1);
  // Only links from prompts outside the trash count, so "only trashed" is missing here although
  // its link still exists, as the next line shows.
  EXPECT_EQ(ok(store().list_tags_in_use()), (std::vector<Tag>{{shared, "shared"}}));
  EXPECT_EQ(names_of(ok(store().list_prompt_tags(binned))).size(), 2u);
  // The search looks at tags alone, so one linked only from the trash and one linked from nowhere
  // are both found.
  EXPECT_EQ(names_of(ok(store().search_tags("trashed"))), TagNames{"only trashed"});
  EXPECT_EQ(names_of(ok(store().search_tags("unused"))), TagNames{"Unused"});

  ok(store().remove_tag_from_prompt(live, shared));
  EXPECT_EQ(ok(store().list_prompt_tags(live)), std::vector<Tag>{});
  EXPECT_EQ(names_of(ok(store().search_tags("shared"))), TagNames{"shared"});  // the tag stays
  // The trashed prompt is still linked to "shared", but that link does not keep the tag in use.
  EXPECT_EQ(ok(store().list_tags_in_use()), std::vector<Tag>{});
  (void)unused;
}

TEST_F(TagTest, LinkToUnknownPromptOrTagFails) {
  const std::int64_t tag = ok(store().get_or_create_tag("t"));
  const std::int64_t prompt = ok(store().create_prompt("p", "", std::nullopt));
  // A missing prompt gives the store's own message, while a missing tag comes back as SQLite's
  // foreign key error. Callers that show these texts have to expect both.
  EXPECT_EQ(error_of(store().add_tag_to_prompt(4242, tag)), kPromptGoneMessage);
  EXPECT_EQ(error_of(store().add_tag_to_prompt(prompt, 4242)), "FOREIGN KEY constraint failed");
}

class CollectionTest : public StoreTest {};

TEST_F(CollectionTest, NamesAreTrimmedWithADefault) {
  struct Case {
    const char* name;
    std::string in;
    std::string stored;
  };
  // Each row is tried on creating and on renaming, so the two blank rows leave four collections
  // with the default name, the number counted at the end.
  const Case cases[] = {
      {"plain", "Work", "Work"},
      {"padded", "  Work  ", "Work"},
      {"empty", "", "New collection"},
      {"blank", " \t\u3000", "New collection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t created = ok(store().create_collection(c.in));
    const std::int64_t renamed = ok(store().create_collection("before rename"));
    ok(store().rename_collection(renamed, c.in));
    for (const Collection& collection : ok(store().list_collections())) {
      // Collections from earlier rows are still in the list, so only the two of this row are
      // compared.
      if (collection.id == created || collection.id == renamed) {
        EXPECT_EQ(collection.name, c.stored);
      }
    }
  }
  // Names need not be unique.
  EXPECT_EQ(count("SELECT COUNT(*) FROM collections WHERE name = 'New collection'"), 4);
}

TEST_F(CollectionTest, ListedByNameBytewise) {
  for (const char* name : {"beta", "Zeta", "alpha", "Émile"}) ok(store().create_collection(name));
  std::vector<std::string> names;
  for (const Collection& collection : ok(store().list_collections())) {
    names.push_back(collection.name);
    // The length of "YYYY-MM-DD HH:MM:SS", the form SQLite's datetime() gives.
    EXPECT_EQ(collection.created_at.size(), 19u);
  }
  // In UTF-8 "É" starts with the byte 0xC3, above every ASCII letter, so "Émile" comes last and
  // not beside the e's; "Zeta" comes first as the only capital in ASCII.
  EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "beta", "Émile"}));
}

TEST_F(CollectionTest, IdsGrowPastDeletedOnes) {
  const std::int64_t first = ok(store().create_collection("a"));
  const std::int64_t second = ok(store().create_collection("b"));
  // Deletes the highest id on purpose: a plain SQLite rowid is the highest one plus one, so the
  // next collection would get the same number again. With ids 1 and 2, the one made after deleting
  // 2 must be at least 3.
  ok(store().delete_collection(second));
  EXPECT_GT(ok(store().create_collection("c")), second);
  EXPECT_GT(second, first);
}

TEST_F(CollectionTest, DeleteTrashesLivePromptsAndFreesAll) {
  const std::int64_t doomed = ok(store().create_collection("Doomed"));
  const std::int64_t other = ok(store().create_collection("Other"));
  std::vector<std::int64_t> live;
  for (int i = 0; i < 3; ++i) live.push_back(ok(store().create_prompt("live", "", doomed)));
  const std::int64_t earlier = ok(store().create_prompt("earlier", "", doomed));
  const std::int64_t elsewhere = ok(store().create_prompt("elsewhere", "", other));
  constexpr const char* kEarlier = "2001-01-01 00:00:00";
  // Already in the trash, with a time far in the past, so a delete that stamps every prompt of the
  // collection would be noticed.
  set_trashed(earlier, kEarlier);

  // The times before and after the call bracket the one it stores, as the clock may tick in
  // between. They compare correctly as text because all have the same fixed width.
  const std::string before = now();
  ok(store().delete_collection(doomed));
  const std::string after = now();

  // The three live prompts and the one trashed earlier.
  EXPECT_EQ(ok(store().count_trashed_prompts()), 4);
  for (const std::int64_t id : live) {
    auto rows = ok(db().fetch_all("SELECT deleted_at, updated_at, collection_id FROM prompts WHERE id = ?", {id}));
    const auto deleted_at = std::get<std::string>(rows.at(0).at(0));
    EXPECT_GE(deleted_at, before);
    EXPECT_LE(deleted_at, after);
    // Both columns get the same time, so trashing also counts as an update.
    EXPECT_EQ(rows[0][1], rows[0][0]);
    EXPECT_EQ(rows[0][2], Value(nullptr));
  }
  auto kept = ok(db().fetch_all("SELECT deleted_at, updated_at, collection_id FROM prompts WHERE id = ?", {earlier}));
  // The earlier prompt keeps both of its old times and loses only its collection.
  EXPECT_EQ(kept.at(0), (std::vector<Value>{std::string(kEarlier), std::string(kEarlier), nullptr}));
  EXPECT_EQ(ok(store().get_prompt(elsewhere))->collection_id, other);
  EXPECT_EQ(ok(store().count_prompts(std::nullopt)), 1);

  // Restored later, a prompt belongs to no collection.
  ok(store().restore_prompt(live[0]));
  EXPECT_EQ(ok(store().get_prompt(live[0]))->collection_id, std::nullopt);
}

}  // namespace
}  // namespace corvella::store::testing
