// Files an import cannot take: each is skipped and named with its reason,
// nothing of it lands in the library, and the good files still do.
#include <gtest/gtest.h>

#include "store/limits.h"
#include "tests/portable/portable_test_support.h"

namespace corvella::store::portable::testing {
namespace {

const std::string kGoodPrompt = R"({"title": "Good", "body": "fine"})";

std::string document(const std::string& prompts) {
  return R"({"format": "corvella-library", "version": 1, "prompts": [)" + prompts + "]}";
}

std::string big_body() { return std::string(50u << 20, 'x'); }

class BadInputTest : public LibraryTest {};

TEST_F(BadInputTest, EachBadFileIsSkippedWithItsReason) {
  struct Case {
    const char* file;
    std::string content;
    std::vector<std::string> reason_has;
  };
  const std::vector<Case> cases = {
      {"truncated.json", "{\n  \"format\": \"corvella-library\",\n  \"version\": 1,\n  \"prompts\": [\n",
       {"malformed JSON on line 5", "column 1"}},
      {"bad-token.json", "{\n\"format\": corvella\n}", {"malformed JSON on line 2"}},
      {"empty.json", "", {"malformed JSON on line 1"}},
      {"array.json", "[1, 2]", {"not a Corvella library export"}},
      {"other-format.json", R"({"format": "something-else", "version": 1, "prompts": []})", {"not a Corvella library export"}},
      {"newer.json", R"({"format": "corvella-library", "version": 2, "prompts": []})", {"version 2", "newer Corvella"}},
      {"no-prompts.json", R"({"format": "corvella-library", "version": 1})", {"no \"prompts\" list"}},
      {"body-number.json", document(kGoodPrompt + R"(, {"title": "T", "body": 5})"), {"prompt 2 (\"T\")", "\"body\" must be text"}},
      {"no-body.json", document(R"({"title": "T"})"), {"prompt 1", "has no \"body\""}},
      {"tags-text.json", document(R"({"title": "T", "body": "b", "tags": "x"})"), {"\"tags\" must be a list of names"}},
      {"bad-time.json", document(R"({"title": "T", "body": "b", "created_at": "yesterday"})"),
       {"\"created_at\" is not a time", "yesterday"}},
      {"bad-trashed.json", document(R"({"title": "T", "body": "b", "trashed": "yes"})"), {"\"trashed\" must be true or false"}},
      {"big-body.json", document(kGoodPrompt + R"(, {"title": "Huge", "body": ")" + big_body() + "\"}"),
       {"prompt 2 (\"Huge\")", "The body is too long"}},
      {"not-utf8.json", document("{\"title\": \"T\", \"body\": \"caf\xe9\"}"), {"line 1", "not UTF-8"}},
      {"bad-yaml.md", "---\ntitle: ok\ntags: [unclosed\n---\nbody", {"line 4", "not valid YAML"}},
      {"bad-indent.md", "---\ntitle: one\n  nested: wrong\n---\nbody", {"line 3", "not valid YAML"}},
      {"unclosed.md", "---\ntitle: never closed\nbody", {"line 1", "never closed"}},
      {"scalar.md", "---\njust text\n---\nbody", {"line 2", "key: value"}},
      {"title-list.md", "---\ntitle: [a, b]\n---\nbody", {"line 2", "\"title\" must be text"}},
      {"tags-map.md", "---\ntitle: t\ntags: {a: 1}\n---\nbody", {"line 3", "\"tags\" must be a list of names"}},
      {"bad-time.md", "---\ntitle: t\ncreated: next tuesday\n---\nbody", {"line 3", "\"created\" is not a time"}},
      {"not-utf8.md", "---\ntitle: t\n---\nline four\nbad \xc3\x28 here", {"line 5", "not UTF-8"}},
      {"latin1.txt", "caf\xe9", {"line 1", "not UTF-8"}},
      {"big-body.md", "---\ntitle: Huge\n---\n" + big_body(), {"more than one prompt can hold"}},
      {"big-body.txt", std::string(kMaxBodyBytes + 1, 'x'), {"The body is too long"}},
      {"picture.png", "\x89PNG", {"not a .json, .md, .markdown or .txt file"}},
  };
  const std::int64_t before = rows(db(), "prompts");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.file);
    const TempDir dir;
    write_text(dir.path() / test.file, test.content);
    write_text(dir.path() / "good.md", "---\ntitle: Good\n---\nfine");
    const ImportReport report = ok(import_paths(db(), {dir.path() / test.file, dir.path() / "good.md"}));
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].file, (dir.path() / test.file).string());
    for (const std::string& part : test.reason_has) {
      EXPECT_NE(report.skipped[0].reason.find(part), std::string::npos) << report.skipped[0].reason;
    }
    EXPECT_EQ(report.added + report.matched, 1);
  }
  // Only the one good prompt, once.
  EXPECT_EQ(rows(db(), "prompts"), before + 1);
  EXPECT_EQ(rows(db(), "prompts WHERE title = 'Good' AND body = 'fine'"), 1);
}

TEST_F(BadInputTest, MissingPathsAndFoldersAreReported) {
  const TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_directory(dir.path() / "folder" / "sub");
  write_text(dir.path() / "folder" / "sub" / "deeper.md", "not read");
  write_text(dir.path() / "folder" / ".hidden.md", "not read");
  write_text(dir.path() / "folder" / "notes.markdown", "read");
  write_text(dir.path() / "folder" / "image.png", "not read");
  const ImportReport report = ok(import_paths(db(), {dir.path() / "missing.md", dir.path() / "folder"}));
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_EQ(report.skipped[0], (ImportSkip{(dir.path() / "missing.md").string(), "no such file or folder"}));
  EXPECT_EQ(report.added, 1);
  EXPECT_EQ(rows(db(), "prompts WHERE title = 'notes' AND body = 'read'"), 1);
}

TEST_F(BadInputTest, ReportAsJson) {
  ImportReport report;
  report.added = 2;
  report.matched = 3;
  report.skipped.push_back({"a.md", "line 2: bad"});
  EXPECT_EQ(to_json(report).dump(),
            R"({"added":2,"matched":3,"skipped":[{"file":"a.md","reason":"line 2: bad"}]})");
}

}  // namespace
}  // namespace corvella::store::portable::testing
