// Export then import into an empty library gives the same library.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/portable/portable_test_support.h"

namespace corvella::store::portable::testing {
namespace {

// Fills a library with five prompts, two collections and four tags that cover the odd cases: an
// empty title, a prompt in the trash, a body with a NUL, a collection without prompts and a tag
// without prompts.
class RoundTripTest : public LibraryTest {
 protected:
  // Every field the store holds, with times of its own so that none equals "now".
  void fill() {
    const std::int64_t work = ok(store().create_collection("Work"));
    ok(store().create_collection("Empty one"));
    // A time long past, so that an import which lost it and used the current time would show.
    ok(db().execute("UPDATE collections SET created_at = '2023-01-02 03:04:05' WHERE id = ?", {work}));
    // No prompt carries this tag, so only the document's own list of tags can bring it across.
    ok(store().get_or_create_tag("unused"));

    const std::int64_t plain = prompt("Plain", "Just a body\n", std::nullopt, {});
    // The tags are given out of order, to show that the export sorts them.
    const std::int64_t filed = prompt("Filed", "In work, tagged", work, {"b-tag", "a-tag"});
    // Without a title, the exported file takes its name from the first body line.
    const std::int64_t copied = prompt("", "untitled body\nsecond line", std::nullopt, {"a-tag"});
    const std::int64_t trashed = prompt("Gone", "in the trash", work, {"old"});
    // The length is passed because a string made from the bare literal would end at the NUL.
    prompt("Odd text", std::string("nul \0 inside, \"quotes\", tab\t, émoji 😀\r\n", 44), std::nullopt, {});
    // Has no WHERE and so covers all five prompts. It must come after they are created, and the
    // two changes below then set one prompt each apart.
    ok(db().execute("UPDATE prompts SET created_at = '2024-01-01 10:00:00', updated_at = '2024-02-01 11:00:00'"));
    ok(db().execute("UPDATE prompts SET last_copied_at = '2024-03-01 12:00:00' WHERE id = ?", {copied}));
    set_trashed(trashed, "2024-04-01 13:00:00");
    (void)plain;
    (void)filed;
  }
};

// Compares both libraries in full after a JSON export and import, the empty collection and the
// unused tag included.
TEST_F(RoundTripTest, JsonCarriesEveryField) {
  fill();
  const std::string document = ok(export_json(db(), {}));
  const TempDir dir;
  write_text(dir.path() / "library.json", document);

  const ImportReport report = ok(import_paths(other(), {dir.path() / "library.json"}));
  // The prompt in the trash is among the five: the default scope leaves it in.
  EXPECT_EQ(report.added, 5);
  EXPECT_EQ(report.matched, 0);
  EXPECT_TRUE(report.skipped.empty());
  EXPECT_EQ(prompt_rows(other()), prompt_rows(db()));
  EXPECT_EQ(collection_rows(other()), collection_rows(db()));
  EXPECT_EQ(tag_rows(other()), tag_rows(db()));
  // Checks the trash on its own, so that the equality above cannot hold merely because both sides
  // lack it.
  EXPECT_EQ(rows(other(), "prompts WHERE deleted_at IS NOT NULL"), 1);
}

// Pins the names and forms that documents already written depend on. A renamed field would still
// survive a round trip, so the test above would not notice it.
TEST_F(RoundTripTest, JsonDocumentNamesItsFormatAndFields) {
  fill();
  const auto document = nlohmann::json::parse(ok(export_json(db(), {})));
  EXPECT_EQ(document["format"], "corvella-library");
  EXPECT_EQ(document["version"], 1);
  EXPECT_TRUE(document["exported_at"].is_string());
  // "unused" is listed although no prompt has it.
  EXPECT_EQ(document["tags"], (nlohmann::json{"a-tag", "b-tag", "old", "unused"}));
  ASSERT_EQ(document["collections"].size(), 2u);
  // Prompts stand in the order in which fill() creates them: 1 is "Filed", 2 the copied one, 3 the
  // one in the trash.
  const auto& filed = document["prompts"][1];
  EXPECT_EQ(filed["title"], "Filed");
  EXPECT_EQ(filed["collection"], "Work");
  EXPECT_EQ(filed["tags"], (nlohmann::json{"a-tag", "b-tag"}));
  EXPECT_EQ(filed["trashed"], false);
  // A time that does not apply is written as null and not left out.
  EXPECT_TRUE(filed["trashed_at"].is_null());
  EXPECT_TRUE(filed["last_copied_at"].is_null());
  EXPECT_EQ(document["prompts"][2]["last_copied_at"], "2024-03-01 12:00:00");
  EXPECT_EQ(document["prompts"][3]["trashed"], true);
  EXPECT_EQ(document["prompts"][3]["trashed_at"], "2024-04-01 13:00:00");
}

// Every version of every prompt, as the store keeps them, in a fixed order.
std::vector<std::string> version_rows(Database& db) {
  std::vector<std::string> rows;
  // Uses the prompt's title in place of its id, which may differ between libraries. A missing mark
  // is turned into text here because the loop below adds nothing for a NULL.
  for (const auto& row : ok(db.fetch_all("SELECT p.title, v.number, v.title, v.body, v.saved_at, v.replaced_at, v.cause, "
                                         "COALESCE(v.mark, '<none>') FROM prompt_versions v JOIN prompts p ON "
                                         "p.id = v.prompt_id ORDER BY p.title, v.number"))) {
    std::string text;
    for (const Value& value : row) {
      if (const auto* part = std::get_if<std::string>(&value)) text += *part + "|";
      if (const auto* number = std::get_if<std::int64_t>(&value)) text += std::to_string(*number) + "|";
    }
    rows.push_back(text);
  }
  return rows;
}

// Adds prompts with a history to the fixture. It does not call fill(), so the counts in these
// tests concern two prompts only.
class VersionsRoundTripTest : public RoundTripTest {
 protected:
  // "Letter" edited in two sessions, one version named, then the first put back.
  void fill_versions() {
    letter = prompt("Letter", "first wording");
    // Each edit replaces a text and leaves the replaced one behind as a version: "first wording"
    // becomes version 1 and "second wording" version 2.
    ok(store().update_prompt(letter, "Letter", "second wording", CollectionUpdate::keep(), "a"));
    ok(store().update_prompt(letter, "Letter", "third wording", CollectionUpdate::keep(), "b"));
    ok(store().mark_version(letter, 1, "works best"));
    // Putting version 1 back replaces "third wording", which becomes version 3. The prompt then
    // reads "first wording" again, and three versions are kept.
    ok(store().restore_version(letter, 1));
    prompt("Unchanged", "never edited");
  }
  // The id of "Letter", set by fill_versions() and 0 until then.
  std::int64_t letter = 0;
};

TEST_F(VersionsRoundTripTest, JsonCarriesTheVersionsAndImportKeepsThem) {
  fill_versions();
  const std::string document = ok(export_json(db(), {}));
  const auto json = nlohmann::json::parse(document);
  // Versions are listed newest first: index 0 is the text replaced by the restore, index 2 is
  // version 1 with its mark. A prompt that was never edited has no "versions" member at all.
  ASSERT_EQ(json["prompts"][0]["versions"].size(), 3u);
  EXPECT_EQ(json["prompts"][0]["versions"][0]["cause"], "restore");
  EXPECT_EQ(json["prompts"][0]["versions"][2]["mark"], "works best");
  EXPECT_FALSE(json["prompts"][1].contains("versions"));
  const TempDir dir;
  write_text(dir.path() / "library.json", document);

  const ImportReport report = ok(import_paths(other(), {dir.path() / "library.json"}));
  EXPECT_EQ(report.added, 2);
  EXPECT_EQ(version_rows(other()), version_rows(db()));
  // Rules out that the two lists are equal only because both are empty.
  EXPECT_EQ(version_rows(db()).size(), 3u);
  // Imported again, every prompt matches: no version is added twice.
  EXPECT_EQ(ok(import_paths(other(), {dir.path() / "library.json"})).matched, 2);
  // The lists would differ here if the second import had added to the history of a matched prompt.
  EXPECT_EQ(version_rows(other()), version_rows(db()));
}

TEST_F(VersionsRoundTripTest, WithoutHistoryTheDocumentHasTheTextNowOnly) {
  fill_versions();
  Scope scope;
  // Leaves the history out. The search for "second wording" below checks that an old text does not
  // slip in under another member either.
  scope.versions = false;
  const std::string document = ok(export_json(db(), scope));
  EXPECT_EQ(document.find("\"versions\""), std::string::npos);
  EXPECT_EQ(document.find("second wording"), std::string::npos);
  const TempDir dir;
  write_text(dir.path() / "library.json", document);
  EXPECT_EQ(ok(import_paths(other(), {dir.path() / "library.json"})).added, 2);
  EXPECT_EQ(rows(other(), "prompt_versions"), 0);
  // The prompts themselves are still complete: title, body, times, collection and tags do not
  // depend on the history.
  EXPECT_EQ(prompt_rows(other()), prompt_rows(db()));
}

TEST_F(VersionsRoundTripTest, MarkdownCarriesOnlyTheTextNow) {
  fill_versions();
  const TempDir dir;
  ok(export_markdown(db(), {}, dir.path()));
  const std::string file = read_text(dir.path() / "Letter.md");
  // The restored text is the current one, so it has to be in the file, while the two later
  // wordings exist only as versions.
  EXPECT_NE(file.find("first wording"), std::string::npos);
  EXPECT_EQ(file.find("second wording"), std::string::npos);
  EXPECT_EQ(file.find("third wording"), std::string::npos);
  EXPECT_EQ(file.find("works best"), std::string::npos);
}

// One bad version rejects the whole document. Its prompt is not imported without a history, since
// that would lose the history unnoticed.
TEST_F(VersionsRoundTripTest, BadVersionsSkipTheDocumentNamingThePrompt) {
  const TempDir dir;
  struct Case {
    const char* versions;
    const char* reason;
  };
  // In order: not a list, a number below 1, a missing save time, an unknown cause, and the number
  // 1 used twice with different bodies.
  const Case cases[] = {
      {R"("none")", R"("versions" must be a list)"},
      {R"([{"number": 0, "title": "t", "body": "b", "saved_at": "2024-01-01 00:00:00"}])", "whole number from 1"},
      {R"([{"number": 1, "title": "t", "body": "b"}])", R"(version 1 has no "saved_at")"},
      {R"([{"number": 1, "title": "t", "body": "b", "saved_at": "2024-01-01 00:00:00", "cause": "magic"}])",
       R"("cause" must be)"},
      {R"([{"number": 1, "title": "t", "body": "b", "saved_at": "2024-01-01 00:00:00"},
           {"number": 1, "title": "t", "body": "c", "saved_at": "2024-01-02 00:00:00"}])",
       "cannot be kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.versions);
    write_text(dir.path() / "bad.json", std::string(R"({"format": "corvella-library", "version": 1, "prompts": [)") +
                                            R"({"title": "Letter", "body": "now", "versions": )" + c.versions + "}]}");
    auto report = import_paths(other(), {dir.path() / "bad.json"});
    // Accepts a refusal in either form, as a skipped file or as a failed import. "imported" stands
    // in when neither happened, so that the search below fails with a readable message.
    std::string reason = report ? (report->skipped.empty() ? std::string("imported") : report->skipped.front().reason)
                                : report.error().message;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // The cases share one library, so anything a refused document left behind would show here and
    // in the cases after it.
    EXPECT_EQ(rows(other(), "prompts"), 0);
    EXPECT_EQ(rows(other(), "prompt_versions"), 0);
  }
}

TEST_F(RoundTripTest, MarkdownCarriesEveryPrompt) {
  fill();
  const TempDir dir;
  // The folder "out" does not exist yet; the export creates it and returns the number of prompts
  // written.
  EXPECT_EQ(ok(export_markdown(db(), {}, dir.path() / "out")), 5);
  EXPECT_EQ(names_in(dir.path() / "out"),
            (std::vector<std::string>{"Filed.md", "Gone.md", "Odd text.md", "Plain.md", "untitled body.md"}));

  const ImportReport report = ok(import_paths(other(), {dir.path() / "out"}));
  EXPECT_EQ(report.added, 5);
  // GoogleTest evaluates the streamed text only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(report.skipped.empty()) << report.skipped.front().reason;
  // Only prompts are compared. There is one file per prompt, so nothing carries a collection
  // without prompts or an unused tag.
  EXPECT_EQ(prompt_rows(other()), prompt_rows(db()));
}

// Pins the exact text of a file: strings are quoted, times are not, and fields without a value,
// such as the copy time, have no line. The body starts directly after the closing dashes.
TEST_F(RoundTripTest, MarkdownFileIsFrontMatterThenTheBodyByteForByte) {
  const std::int64_t work = ok(store().create_collection("Work"));
  prompt("Weekly", "# Report\n\n- item\n", work, {"writing"});
  // Fixed times, because the file is compared as a whole.
  ok(db().execute("UPDATE prompts SET created_at = '2024-01-01 10:00:00', updated_at = '2024-02-01 11:00:00'"));
  const TempDir dir;
  ok(export_markdown(db(), {}, dir.path()));
  EXPECT_EQ(read_text(dir.path() / "Weekly.md"),
            "---\ntitle: \"Weekly\"\ntags: [\"writing\"]\ncollection: \"Work\"\ncreated: 2024-01-01 10:00:00\n"
            "updated: 2024-02-01 11:00:00\n---\n# Report\n\n- item\n");
}

// Titles YAML would read as something else when written plainly.
TEST_F(RoundTripTest, MarkdownKeepsTitlesAndNamesYamlWouldMisread) {
  // Each text serves as a title and as a tag, so both places have to be quoted properly. The last
  // one is given its length of 10 to keep the NUL inside.
  const std::vector<std::string> texts = {
      "yes",  "null", "~",       "- x",       "#hash",     "a: b",       "  lead and trail  ", "tab\there",
      "two\nlines", "quote\"s", "back\\slash", "émoji 😀", "123",       "[x, y]",    "{a: 1}",     "'single'",
      "&anchor", "*alias", "!tag", "%percent", "@at", "`tick`", "---", "...", std::string("nul\0inside", 10),
  };
  // Unquoted, this name would be read as no collection.
  const std::int64_t collection = ok(store().create_collection("null"));
  for (const std::string& text : texts) prompt(text, "body of " + text, collection, {text});
  const TempDir dir;
  ok(export_markdown(db(), {}, dir.path()));
  const ImportReport report = ok(import_paths(other(), {dir.path()}));
  EXPECT_TRUE(report.skipped.empty()) << report.skipped.front().file << ": " << report.skipped.front().reason;
  // Two titles that ended in the same file name would overwrite each other and lower this count.
  EXPECT_EQ(report.added, static_cast<int>(texts.size()));
  EXPECT_EQ(prompt_rows(other()), prompt_rows(db()));
}

// Times at and past both ends of the years the store keeps, in both formats:
// kept as the same moment, or the file refused naming the field; never
// stored as another time.
TEST_F(RoundTripTest, TimesAtAndBeyondTheRangeAreKeptOrRefusedNeverChanged) {
  struct Case {
    const char* given;
    const char* stored;  // null: refused
  };
  // The years 1678 to 2261 are kept whole. They lie within what a signed 64-bit count of
  // nanoseconds from 1970 can hold, which runs from September 1677 to April 2262. The check
  // applies after conversion to UTC: 01:30 at +01:00 on the first day is 00:30 and fits, while
  // 00:30 at +01:00 falls in 1677 and is refused.
  const Case cases[] = {
      {"1678-01-01 00:00:00", "1678-01-01 00:00:00"},
      {"1678-01-01T01:30:00+01:00", "1678-01-01 00:30:00"},
      {"1677-12-31 23:59:59", nullptr},
      {"1678-01-01T00:30:00+01:00", nullptr},  // 1677-12-31 23:30 in UTC
      {"1677-09-21 00:12:43", nullptr},        // before the clock's first second
      {"1600-01-01", nullptr},
      {"0000-01-01 00:00:00", nullptr},
      {"2261-12-31 23:59:59", "2261-12-31 23:59:59"},
      {"2261-12-31T23:59:59Z", "2261-12-31 23:59:59"},
      {"2261-12-31T23:30:00-01:00", nullptr},  // 2262-01-01 00:30 in UTC
      {"2262-01-01 00:00:00", nullptr},
      {"2262-04-11 23:47:17", nullptr},  // past the clock's last second
      {"2300-06-15", nullptr},
      {"9999-12-31 23:59:59", nullptr},  // was stored as 1816-03-30 05:56:07
  };
  const TempDir dir;
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // A title of its own for each case, so that no prompt matches one from an earlier case.
    const std::string title = "when " + std::to_string(++number);
    const std::filesystem::path json = dir.path() / (title + ".json");
    const std::filesystem::path markdown = dir.path() / (title + ".md");
    // The JSON file tests the creation time and the Markdown file the update time. Their bodies
    // differ, so under the same title both are added as separate prompts.
    write_text(json, R"({"format": "corvella-library", "version": 1, "prompts": [{"title": ")" + title +
                         R"(", "body": "json", "created_at": ")" + c.given + R"("}]})");
    write_text(markdown, "---\ntitle: " + title + "\nupdated: " + c.given + "\n---\nmarkdown");
    // The call succeeds even when both files are refused; a bad time skips its file and does not
    // fail the import.
    const ImportReport report = ok(import_paths(db(), {json, markdown}));
    if (c.stored != nullptr) {
      EXPECT_TRUE(report.skipped.empty()) << report.skipped.front().reason;
      EXPECT_EQ(rows(db(), "prompts WHERE title = '" + title + "' AND body = 'json' AND created_at = '" + c.stored + "'"), 1);
      EXPECT_EQ(rows(db(), "prompts WHERE title = '" + title + "' AND body = 'markdown' AND updated_at = '" + c.stored + "'"), 1);
      continue;
    }
    // Must hold before the entries are indexed. They follow the order of the paths: JSON first,
    // then Markdown.
    ASSERT_EQ(report.skipped.size(), 2u);
    EXPECT_NE(report.skipped[0].reason.find("\"created_at\" is out of range: \"" + std::string(c.given) + "\""),
              std::string::npos) << report.skipped[0].reason;
    EXPECT_NE(report.skipped[1].reason.find("line 3: \"updated\" is out of range"), std::string::npos)
        << report.skipped[1].reason;
    EXPECT_EQ(rows(db(), "prompts WHERE title = '" + title + "'"), 0);
  }
}

TEST_F(RoundTripTest, ImportingTheSameExportTwiceMatchesEverything) {
  fill();
  const TempDir dir;
  write_text(dir.path() / "library.json", ok(export_json(db(), {})));
  ok(export_markdown(db(), {}, dir.path() / "md"));
  // Both paths go into the same second library. The JSON file adds five prompts at first; the
  // Markdown folder then finds those five and adds none.
  for (const auto& path : {dir.path() / "library.json", dir.path() / "md"}) {
    SCOPED_TRACE(path);
    const ImportReport first = ok(import_paths(other(), {path}));
    const std::vector<std::string> after_first = prompt_rows(other());
    const ImportReport second = ok(import_paths(other(), {path}));
    EXPECT_EQ(second.added, 0);
    // For the JSON file this is 5 + 0, for the folder 0 + 5.
    EXPECT_EQ(second.matched, first.added + first.matched);
    EXPECT_EQ(prompt_rows(other()), after_first);
  }
  // The Markdown files match what the JSON document brought in.
  EXPECT_EQ(prompt_rows(other()), prompt_rows(db()));
  EXPECT_EQ(collection_rows(other()), collection_rows(db()));
}

}  // namespace
}  // namespace corvella::store::portable::testing

namespace corvella::store::portable::testing {
namespace {

TEST_F(RoundTripTest, JsonEscapesEveryControlCharacterAndReplacesBytesThatAreNotUtf8) {
  std::string every_ascii;
  // Covers every code from 0 to 127, NUL and all control characters included. Appending one
  // character at a time keeps the NUL, which would end a literal.
  for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  prompt("ascii", every_ascii + "é€😀");
  // The title holds a byte that never occurs in UTF-8, the body the first two bytes of a
  // three-byte character.
  prompt("broken \xff", "half \xe2\x82 a character");
  const std::string document = ok(export_json(db(), {}));
  const auto parsed = nlohmann::json::parse(document);  // throws on anything that is not JSON
  EXPECT_EQ(parsed["prompts"][0]["body"], every_ascii + "é€😀");
  EXPECT_EQ(parsed["prompts"][1]["title"], "broken \xEF\xBF\xBD");
  // EF BF BD is U+FFFD, the replacement character. Each of the two stray bytes gets one of its
  // own; they are not merged.
  EXPECT_EQ(parsed["prompts"][1]["body"], "half \xEF\xBF\xBD\xEF\xBF\xBD a character");
}

}  // namespace
}  // namespace corvella::store::portable::testing
