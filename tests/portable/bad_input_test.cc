// Files an import cannot take: each is skipped and named with its reason,
// nothing of it lands in the library, and the good files still do.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "store/limits.h"
#include "store/portable/import_file.h"
#include "tests/portable/portable_test_support.h"

namespace corvella::store::portable::testing {
namespace {

// A prompt that would import well by itself. Cases put it as prompt 1 before a bad prompt 2, so
// that they also prove a document is refused as a whole and not up to its first bad entry.
const std::string kGoodPrompt = R"({"title": "Good", "body": "fine"})";

std::string document(const std::string& prompts) {
  return R"({"format": "corvella-library", "version": 1, "prompts": [)" + prompts + "]}";
}

// 50u << 20 is 52428800 bytes, above both the limit for one body and the 33554432 bytes allowed
// for a JSON document.
std::string big_body() { return std::string(50u << 20, 'x'); }

// Adds nothing to LibraryTest. GoogleTest builds a new fixture object for each TEST_F, while the
// cases looped over inside one test share one library.
class BadInputTest : public LibraryTest {};

TEST_F(BadInputTest, EachBadFileIsSkippedWithItsReason) {
  // One file to import: its name, whose extension picks the reader, its bytes, and the pieces of
  // text its skip reason must hold.
  struct Case {
    const char* file;
    // A std::string and not a C string, since content may hold a NUL byte. The nul-title.md case
    // passes the length 23 for this reason: 4 bytes of opening line, 11 for "title: a", the NUL,
    // "b" and a newline, 4 of closing line and 4 of body. Without the length the text would end at
    // the NUL.
    std::string content;
    // Every piece must occur somewhere in the reason, in any order. The wording between them is
    // left open, so a message can be rephrased without touching the cases that check only its key
    // parts.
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
      // Within the document's own limit, which a 50 MiB body is not.
      {"big-body.json", document(kGoodPrompt + R"(, {"title": "Huge", "body": ")" + std::string(kMaxBodyBytes + 1, 'x') + "\"}"),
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
      // A number past a double's range once aborted the whole program.
      {"huge-version.json", R"({"format": "corvella-library", "version": 1e999, "prompts": []})",
       {"a number on line 1, column 43 is too large: \"1e999\""}},
      {"huge-field.json", document("{\"title\": \"T\",\n \"body\": \"b\", \"score\": -2E+400}"),
       {"a number on line 2, column 24 is too large: \"-2E+400\""}},
      {"deep-tags.json",
       document(R"({"title": "T", "body": "b", "tags": )" + std::string(100000, '[') + std::string(100000, ']') + "}"),
       {"prompt 1 (\"T\")", "\"tags\" must be a list of names"}},
      {"twice.json", R"({"format": "corvella-library", "version": 1, "prompts": [], "prompts": []})",
       {"names \"prompts\" twice"}},
      {"far-future.json", document(R"({"title": "T", "body": "b", "updated_at": "9999-12-31 23:59:59"})"),
       {"prompt 1 (\"T\")", "\"updated_at\" is out of range: \"9999-12-31 23:59:59\"", "1678 to 2261"}},
      {"far-past.md", "---\ntitle: t\ncreated: 1500-01-01\n---\nbody", {"line 3", "\"created\" is out of range"}},
      {"long-tag.json", document(R"({"title": "T", "body": "b", "tags": ["ok", ")" + std::string(kMaxNameBytes + 1, 't') + "\"]}"),
       {"prompt 1 (\"T\")", "The tag name is too long", "4 KiB"}},
      {"long-tag-list.json",
       R"({"format": "corvella-library", "version": 1, "tags": [")" + std::string(kMaxNameBytes + 1, 't') + R"("], "prompts": []})",
       {"the document", "The tag name is too long"}},
      {"long-collection.json",
       R"({"format": "corvella-library", "version": 1, "collections": [{"name": ")" + std::string(kMaxNameBytes + 1, 'c') +
           R"("}], "prompts": []})",
       {"collection 1", "The collection name is too long"}},
      {"long-collection.md", "---\ntitle: t\ncollection: " + std::string(kMaxNameBytes + 1, 'c') + "\n---\nbody",
       {"line 3", "The collection name is too long"}},
      {"long-tag.md", "---\ntitle: t\ntags:\n  - fine\n  - " + std::string(kMaxNameBytes + 1, 't') + "\n---\nbody",
       {"line 5", "The tag name is too long"}},
      // YAML text cannot hold a NUL byte; yaml-cpp read this title as "a\b".
      {"nul-title.md", std::string("---\ntitle: a\0b\n---\nbody", 23), {"line 2", "a NUL byte"}},
      {"deep.md", "---\ntitle: t\ntags: " + std::string(100000, '[') + "\n---\nbody",
       {"the front matter nests too deep: lists or maps more than"}},
  };
  // Counted once before the loop, because the cases share the library and the check after the loop
  // compares against this start.
  const std::int64_t before = rows(db(), "prompts");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.file);
    // A new folder for each case keeps an earlier bad file out of the next import.
    const TempDir dir;
    write_text(dir.path() / test.file, test.content);
    write_text(dir.path() / "good.md", "---\ntitle: Good\n---\nfine");
    // The bad file comes first, so the good one is imported only if a skip does not end the run. A
    // skipped file is not an error of the call: the result must still be ok.
    const ImportReport report = ok(import_paths(db(), {dir.path() / test.file, dir.path() / "good.md"}));
    // Fatal on purpose: the lines below read skipped[0], which would be out of range in an empty
    // list.
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].file, (dir.path() / test.file).string());
    for (const std::string& part : test.reason_has) {
      EXPECT_NE(report.skipped[0].reason.find(part), std::string::npos) << report.skipped[0].reason;
    }
    // The first case adds the good prompt and later ones find it already there, so it moves from
    // added to matched while the sum stays 1. A sum of 2 would mean that a prompt out of the bad
    // file was taken too, such as the good prompt 1 of body-number.json.
    EXPECT_EQ(report.added + report.matched, 1);
  }
  // Only the one good prompt, once.
  EXPECT_EQ(rows(db(), "prompts"), before + 1);
  // Together with the total above, this shows that the one new row is the prompt of good.md, not
  // something from a refused file.
  EXPECT_EQ(rows(db(), "prompts WHERE title = 'Good' AND body = 'fine'"), 1);
}

// A folder is read one level deep. Its subfolder, hidden file and file of another type are passed
// over without a word, whereas a path the caller names directly, such as picture.png above, gets a
// reason.
TEST_F(BadInputTest, MissingPathsAndFoldersAreReported) {
  const TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_directory(dir.path() / "folder" / "sub");
  write_text(dir.path() / "folder" / "sub" / "deeper.md", "not read");
  write_text(dir.path() / "folder" / ".hidden.md", "not read");
  write_text(dir.path() / "folder" / "notes.markdown", "read");
  write_text(dir.path() / "folder" / "image.png", "not read");
  // The missing path comes first, so the folder after it must still be read.
  const ImportReport report = ok(import_paths(db(), {dir.path() / "missing.md", dir.path() / "folder"}));
  ASSERT_EQ(report.skipped.size(), 1u);
  // Compares path and reason whole, and with the size check above shows that nothing inside the
  // folder was reported.
  EXPECT_EQ(report.skipped[0], (ImportSkip{(dir.path() / "missing.md").string(), "no such file or folder"}));
  EXPECT_EQ(report.added, 1);
  // A Markdown file without front matter takes its title from the file name less its extension,
  // here "notes", and its whole text as the body.
  EXPECT_EQ(rows(db(), "prompts WHERE title = 'notes' AND body = 'read'"), 1);
}

// Each of these was passed over in silence, read as an empty body, or (a
// FIFO that took a listed file's place) waited on for ever.
TEST_F(BadInputTest, FilesThatAreNotRegularAreNamedAndNeverRead) {
  const TempDir dir;
  const std::filesystem::path folder = dir.path() / "notes";
  std::filesystem::create_directory(folder);
  // Nobody ever opens this FIFO for writing, so a plain blocking open for reading would hang the
  // test.
  ASSERT_EQ(::mkfifo((folder / "fifo.md").c_str(), 0600), 0);
  std::filesystem::create_symlink(folder / "missing.md", folder / "broken.md");
  // The link points at itself, so resolving it can never reach a file.
  std::filesystem::create_symlink(folder / "loop.md", folder / "loop.md");
  std::filesystem::create_symlink("/dev/null", folder / "device.txt");
  // The kernel's files say they are empty and are not.
  std::filesystem::create_symlink("/proc/self/status", folder / "proc.txt");
  // Has the extension of a Markdown file but must not show up in the expected skips below.
  std::filesystem::create_directory(folder / "folder.md");  // a subfolder: not read, as ever
  write_text(folder / "good.md", "---\ntitle: Good\n---\nfine");
  // Sorted by file name, unlike the order of creation above. The vectors are compared element by
  // element, so the report may not depend on the order in which the directory hands out its
  // entries.
  const std::vector<ImportSkip> expected = {
      {(folder / "broken.md").string(),
       "a link to " + (folder / "missing.md").string() + ", which does not exist; nothing was read from it"},
      {(folder / "device.txt").string(), "not a regular file but a character device; nothing was read from it"},
      {(folder / "fifo.md").string(), "not a regular file but a named pipe (FIFO); nothing was read from it"},
      {(folder / "loop.md").string(), "a link that leads round in a loop; nothing was read from it"},
      {(folder / "proc.txt").string(),
       "the file holds more than the 0 bytes its size says (a /proc or /sys file, or one still being written); "
       "nothing of it was imported: copy it to an ordinary file and import that"},
  };

  const ImportReport listed = ok(import_paths(db(), {folder}));
  EXPECT_EQ(listed.skipped, expected);
  EXPECT_EQ(listed.added, 1);

  // The same five paths again, now each named directly and not found through the folder: both ways
  // in must give the same reasons.
  std::vector<std::filesystem::path> each;
  for (const ImportSkip& skip : expected) each.emplace_back(skip.file);
  // Goes into the second library, so that the prompt added by the first import cannot blur the
  // counts.
  const ImportReport named = ok(import_paths(other(), each));
  EXPECT_EQ(named.skipped, expected);
  EXPECT_EQ(named.added, 0);
  EXPECT_EQ(rows(db(), "prompts"), 1);
  EXPECT_EQ(rows(other(), "prompts"), 0);
}

// A file that became a FIFO after its folder was listed reaches the reader
// itself: opening it for reading would wait for a writer.
TEST(ImportFileTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const TempDir dir;
  const std::filesystem::path fifo = dir.path() / "notes.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // std::launch::async forces a thread of its own; a deferred call would run only inside get() and
  // wait_for could not time it. The future is declared after the path it captures by reference, so
  // it is destroyed first, and its destructor waits for the thread.
  auto reading = std::async(std::launch::async, [&fifo] {
    // The callback words the error for a file over the limit. A FIFO must be turned away by its
    // type, so this text may not appear in the result.
    return read_regular_file(fifo, kMaxBodyBytes, [](std::uintmax_t) { return std::string("too large"); });
  });
  // Ten seconds is only the bound for a hang; a reader that refuses the FIFO returns at once and
  // the wait ends with it.
  if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    ADD_FAILURE() << "the reader is waiting for the FIFO's writer";
    // A writer lets the open return, so that the test ends.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open for writing fails when no reader is there, instead of waiting, so
    // the descriptor is checked. Closing it gives the released reader an end of file.
    if (writer >= 0) ::close(writer);
  }
  const Result<std::string> read = reading.get();
  // Fatal, because error() below has a meaning only for a failed result.
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "not a regular file but a named pipe (FIFO); nothing was read from it");
}

// One byte over the cap is refused before it is read; at the cap it is read.
TEST_F(BadInputTest, JsonDocumentsAreReadUpToTheirLimit) {
  const TempDir dir;
  std::string at_limit = document(kGoodPrompt);
  // JSON allows white space after its last bracket, so padding with blanks reaches exactly
  // kMaxDocumentBytes while the document stays valid.
  at_limit.resize(kMaxDocumentBytes, ' ');
  write_text(dir.path() / "at-limit.json", at_limit);
  // One more blank makes 33554433 bytes, still valid JSON, so only the size can be the reason for
  // the skip.
  write_text(dir.path() / "over.json", at_limit + " ");
  const ImportReport report = ok(import_paths(db(), {dir.path() / "at-limit.json", dir.path() / "over.json"}));
  EXPECT_EQ(report.added, 1);
  ASSERT_EQ(report.skipped.size(), 1u);
  // At one decimal both sizes read as 32 MiB, which is why the message also gives the exact byte
  // counts.
  EXPECT_EQ(report.skipped[0].reason,
            "the file is 32.0 MiB (33554433 bytes); an import reads JSON documents of at most 32 MiB (33554432 "
            "bytes): export the library in parts, such as a collection at a time");
}

// Compares the whole compact text, so the names of the keys, their order and the absence of blanks
// are all fixed here.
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
