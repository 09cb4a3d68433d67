// Import as a merge: what matches, what is added, and all or nothing.
#include <gtest/gtest.h>

#include "tests/portable/portable_test_support.h"

namespace corvella::store::portable::testing {
namespace {

// Wraps members in a valid document header. The header ends in a comma, so the argument must hold
// at least one member.
std::string document(const std::string& rest) {
  return R"({"format": "corvella-library", "version": 1, )" + rest + "}";
}

class MergeTest : public LibraryTest {
 protected:
  // Goes through a real file, as a user's import does. A second call with the same name overwrites
  // the first file.
  ImportReport import_text(const std::string& name, const std::string& text) {
    write_text(dir_.path() / name, text);
    return ok(import_paths(db(), {dir_.path() / name}));
  }
  // The text lands directly after FROM, so it is a table name with an optional WHERE clause.
  std::int64_t count_where(const std::string& where) { return rows(db(), where); }

  TempDir dir_;
};

// All cases run against one library, and what one case adds is still there for the next. The order
// of the cases is therefore part of the test.
TEST_F(MergeTest, TitleAndBodyDecideWhatMatches) {
  const std::int64_t trashed = prompt("In trash", "old");
  ok(store().trash_prompt(trashed));
  prompt("Same", "body");
  struct Case {
    const char* name;
    std::string prompt;
    bool added;
  };
  // Matching compares title and body exactly, down to a trailing space. The trash counts in one
  // direction only: a live prompt is added although its twin lies in the trash, while a trashed
  // one matches a live twin and is not added.
  const std::vector<Case> cases = {
      {"same title and body", R"({"title": "Same", "body": "body"})", false},
      {"same title, other body", R"({"title": "Same", "body": "other"})", true},
      {"same body, other title", R"({"title": "Other", "body": "body"})", true},
      {"only in the trash, coming in live", R"({"title": "In trash", "body": "old"})", true},
      {"trashed, matching a trashed one", R"({"title": "In trash", "body": "old", "trashed": true})", false},
      {"trashed, matching a live one", R"({"title": "Same", "body": "body", "trashed": true})", false},
      {"white space differs", R"({"title": "Same ", "body": "body"})", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Counted afresh for each case, since earlier cases may have added prompts.
    const std::int64_t before = count_where("prompts");
    const ImportReport report = import_text("one.json", document(R"("prompts": [)" + test.prompt + "]"));
    EXPECT_EQ(report.added, test.added ? 1 : 0);
    EXPECT_EQ(report.matched, test.added ? 0 : 1);
    EXPECT_EQ(count_where("prompts"), before + (test.added ? 1 : 0));
  }
}

// Covers names that exist already, names listed twice, blank names, and names that only a prompt
// mentions.
TEST_F(MergeTest, CollectionsAndTagsMatchByName) {
  const std::int64_t work = ok(store().create_collection("Work"));
  // The id of the older twin is kept, to check below that prompt 2 was filed under this one.
  const std::int64_t twin = ok(store().create_collection("Twin"));
  ok(store().create_collection("Twin"));  // a name the library holds twice: the oldest takes the prompts
  ok(store().get_or_create_tag("known"));
  // Names are trimmed and blank ones dropped, so " fresh " becomes "fresh" and "  " makes no
  // collection. "New" is listed twice but created once, with the time from its first entry.
  // "Elsewhere" and "added" appear only on prompts and are created for them.
  const ImportReport report = import_text(
      "lib.json", document(R"("collections": [{"name": "Work"}, {"name": "New", "created_at": "2020-05-06 07:08:09"},
                                              {"name": "New"}, {"name": "  "}],
                             "tags": ["known", " fresh ", ""],
                             "prompts": [
        {"title": "1", "body": "b", "collection": "Work", "tags": ["known", "known", "added"]},
        {"title": "2", "body": "b", "collection": "Twin"},
        {"title": "3", "body": "b", "collection": "Elsewhere", "tags": [" ", "added"]},
        {"title": "4", "body": "b", "collection": "New"}])"));
  EXPECT_EQ(report.added, 4);
  EXPECT_EQ(collection_rows(db()).size(), 5u);  // Work, Twin x2, New, Elsewhere
  EXPECT_EQ(count_where("collections WHERE name = 'New' AND created_at = '2020-05-06 07:08:09'"), 1);
  EXPECT_EQ(tag_rows(db()), (std::vector<std::string>{"added | ", "fresh | ", "known | "}));
  EXPECT_EQ(count_where("prompts WHERE title = '1' AND collection_id = " + std::to_string(work)), 1);
  EXPECT_EQ(count_where("prompts WHERE title = '2' AND collection_id = " + std::to_string(twin)), 1);
  // Prompt 1 links to "known" once despite the repeat and to "added"; prompt 3 links to "added"
  // and loses its blank tag. That makes three links.
  EXPECT_EQ(count_where("prompt_tags"), 3);
}

TEST_F(MergeTest, TimesAreKeptOrConvertedOrNow) {
  // Taken before the import, as the lower bound for the time given to a prompt that brings none.
  const std::string now_before = now();
  import_text("times.json", document(R"("prompts": [
      {"title": "kept", "body": "b", "created_at": "2021-01-02 03:04:05", "updated_at": "2021-02-03 04:05:06",
       "last_copied_at": "2021-03-04 05:06:07", "trashed": true, "trashed_at": "2021-04-05 06:07:08"},
      {"title": "iso", "body": "b", "created_at": "2021-01-02T03:04:05+02:00", "updated_at": "2021-01-02T03:04:05.123Z"},
      {"title": "trashed, no time", "body": "b", "updated_at": "2021-06-07 08:09:10", "trashed": true},
      {"title": "none", "body": "b"}])"));
  // The rows come back sorted by title: iso, kept, none, trashed. For "iso", 03:04:05 at +02:00 is
  // stored as 01:04:05 in UTC, and the fraction .123 is dropped.
  const std::vector<std::string> expected = {
      "iso | b | 2021-01-02 01:04:05 | 2021-01-02 03:04:05 | <null> | <null> | <null> | <null> | ",
      "kept | b | 2021-01-02 03:04:05 | 2021-02-03 04:05:06 | 2021-03-04 05:06:07 | 2021-04-05 06:07:08 | <null> | <null> | ",
  };
  const std::vector<std::string> rows_now = prompt_rows(db());
  // An assertion that stops the test, because the lines below index up to row 3.
  ASSERT_EQ(rows_now.size(), 4u);
  EXPECT_EQ(rows_now[0], expected[0]);
  EXPECT_EQ(rows_now[1], expected[1]);
  EXPECT_NE(rows_now[2].find("none | b | "), std::string::npos);
  // "none | b | " is 11 characters long and a stored time 19, so this cuts out the creation time.
  // Times in this fixed-width form sort as text in the order of the moments they name.
  EXPECT_GE(rows_now[2].substr(11, 19), now_before);
  // A trashed prompt without a trash time takes its update time for it. The null between the two
  // is the missing copy time.
  EXPECT_NE(rows_now[3].find("| 2021-06-07 08:09:10 | <null> | 2021-06-07 08:09:10 |"), std::string::npos) << rows_now[3];
}

// Paths are not reduced to distinct ones. The second reading matches the prompt the first one
// added, so matching also sees what the same import has brought in so far.
TEST_F(MergeTest, APathGivenTwiceIsReadTwiceAndMatches) {
  write_text(dir_.path() / "a.md", "---\ntitle: A\n---\nbody");
  const ImportReport report = ok(import_paths(db(), {dir_.path() / "a.md", dir_.path() / "a.md"}));
  EXPECT_EQ(report.added, 1);
  EXPECT_EQ(report.matched, 1);
}

// Front matter is looked for in Markdown files only, and the text file keeps its dashes as body.
// Without front matter the title is the file name less its extension. A byte order mark does not
// hide the opening dashes, and the closing line may end in CRLF; the body keeps its own line ends.
TEST_F(MergeTest, PlainFilesAreTitledByTheirNames) {
  write_text(dir_.path() / "Shopping list.txt", "---\nnot: front matter in a text file\n---\n");
  write_text(dir_.path() / "Notes.md", "# Heading\nno front matter\n");
  write_text(dir_.path() / "BOM.md", "\xEF\xBB\xBF---\ntitle: With BOM\n---\r\nbody\r\n");
  ok(import_paths(db(), {dir_.path()}));
  EXPECT_EQ(prompt_rows(db()).size(), 3u);
  EXPECT_EQ(count_where("prompts WHERE title = 'Shopping list' AND body = '---\nnot: front matter in a text file\n---\n'"), 1);
  EXPECT_EQ(count_where("prompts WHERE title = 'Notes' AND body = '# Heading\nno front matter\n'"), 1);
  EXPECT_EQ(count_where("prompts WHERE title = 'With BOM' AND body = 'body\r\n'"), 1);
}

// A trigger makes the database itself refuse one row, which is a different failure from a file
// that cannot be parsed and is merely skipped.
TEST_F(MergeTest, AFailureOfTheDatabaseUndoesTheWholeImport) {
  prompt("Existing", "stays");
  ok(db().execute_script(
      "CREATE TRIGGER refuse BEFORE INSERT ON prompts WHEN NEW.title = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'disk on fire'); END"));
  write_text(dir_.path() / "1-first.json",
             document(R"("collections": [{"name": "C"}], "tags": ["t"],
                         "prompts": [{"title": "ok", "body": "b", "collection": "C", "tags": ["t", "u"]}])"));
  write_text(dir_.path() / "2-second.md", "---\ntitle: boom\n---\nbody");
  // Snapshots of all three tables, since the first file would add a collection, two tags and a
  // prompt, each of which must be gone after the failure.
  const std::vector<std::string> prompts = prompt_rows(db());
  const std::vector<std::string> collections = collection_rows(db());
  const std::vector<std::string> tags = tag_rows(db());

  const std::string error = error_of(import_paths(db(), {dir_.path()}));
  EXPECT_NE(error.find("undone"), std::string::npos) << error;
  EXPECT_NE(error.find("disk on fire"), std::string::npos) << error;
  EXPECT_EQ(prompt_rows(db()), prompts);
  EXPECT_EQ(collection_rows(db()), collections);
  EXPECT_EQ(tag_rows(db()), tags);
  // SQLite leaves autocommit mode while a transaction is open, so this shows that the failed
  // import closed its own.
  EXPECT_TRUE(db().in_autocommit());
  // The library works on afterwards.
  ok(store().create_prompt("after", "b", std::nullopt));
}

TEST_F(MergeTest, AnImportWaitsForNoOneWhileAnotherChangeIsOpen) {
  // Opens a transaction on the connection the import will use. SQLite does not nest BEGIN, and the
  // import has to report an error and not join the open change.
  ok(db().execute_script("BEGIN"));
  write_text(dir_.path() / "a.md", "a");
  const std::string error = error_of(import_paths(db(), {dir_.path() / "a.md"}));
  EXPECT_NE(error.find("another change"), std::string::npos) << error;
  // This also checks that the refused import left the outer transaction alone: SQLite reports an
  // error for a ROLLBACK when none is active.
  ok(db().execute_script("ROLLBACK"));
}

}  // namespace
}  // namespace corvella::store::portable::testing
