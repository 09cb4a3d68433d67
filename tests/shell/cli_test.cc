// The terminal's commands on a real library: what they print, what they
// change, and that they keep to the store's rules while the app writes too.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/cli/cli_command.h"
#include "shell/cli/cli_output.h"
#include "shell/cli/cli_run.h"
#include "shell/cli/terminal_text.h"
#include "common/utf8.h"
#include "store/limits.h"
#include "store/migrations.h"
#include "store/portable/backups.h"
#include "store/sql_service.h"
#include "tests/shell/shell_fixture.h"
#include "tests/store/damage.h"
#include "tests/store/hostile_schema.h"
#include "tests/store/endless.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

using corvella::cli::Command;
using Json = nlohmann::json;

// Runs the terminal's commands inside the test process and checks their exit status, what they
// print and what they leave in the library. Most tests go through `CliTest::run`, which parses the
// arguments and executes the command on the fixture's own database with in-memory streams and a
// fake clipboard. Their effects are then read back through `store()` or `count` on that same
// database. The last test instead uses `run_command_line`, which finds the library through the
// environment and writes to the real standard streams. The argument parser and the terminal
// escaping are also tested alone, without a database.
struct Ran {
  int status = 0;
  std::string out;
  std::string err;
};

// The clipboard fields last for the whole test, while each `run` gets new streams and a new
// session, so one command can leave text for the next.
class CliTest : public StoreTest {
 protected:
  // `input` is what the command reads as standard input, and `patience` is shortened only by the
  // test with statements that never end. Arguments that the parser answers with text, such as help
  // or a usage error, count as a failure here; tests that want that text call `parse_command`
  // themselves.
  Ran run(const std::vector<std::string>& arguments, const std::string& input = "",
          std::chrono::milliseconds patience = cli::kLockPatience) {
    auto parsed = cli::parse_command(arguments);
    if (auto* print = std::get_if<PrintAndExit>(&parsed)) {
      ADD_FAILURE() << "not a command: " << print->text;
      return {print->status, "", print->text};
    }
    std::istringstream in(input);
    std::ostringstream out, err;
    // The session uses the fixture's connection, so rows made through `store()` are there for the
    // command, and the command's rows are there for `count`.
    cli::Session session{db(), PromptStore(db()), dir_.path() / "backups", in, out, err,
                         [this](const auto& make_text) -> Status {
                           // Refuses before `make_text` runs, so no text is made for a clipboard
                           // that cannot take it.
                           if (clipboard_refuses_) return Error{"no clipboard here"};
                           auto text = make_text(clipboard_);
                           // An error from `make_text` returns before the assignment below, so the
                           // clipboard keeps its old text.
                           if (!text) return text.error();
                           clipboard_ = *text;
                           return {};
                         },
                         patience,
                         std::chrono::steady_clock::now()};
    const int status = cli::run_command(session, std::get<Command>(parsed));
    return {status, out.str(), err.str()};
  }

  // Holds nothing until a test or a copy sets it, which `make_text` sees as an empty optional
  // rather than as empty text.
  std::optional<std::string> clipboard_;
  bool clipboard_refuses_ = false;
};

TEST(CliCommandTest, ArgumentsBecomeCommandsOrUsageErrors) {
  using cli::parse_command;
  // `std::get` throws when the variant holds something else, so a command taken for a usage error
  // fails the test here. Options may give their value as the next word or after '='.
  auto list = std::get<Command>(parse_command({"list", "--search", "a b", "--tag=x", "--json"}));
  const auto& listed = std::get<cli::ListCommand>(list);
  EXPECT_EQ(listed.search, "a b");
  EXPECT_EQ(listed.tag, "x");
  EXPECT_FALSE(listed.collection);
  EXPECT_TRUE(listed.json);

  // `add` collects repeated tags in the order given; `list` takes a single tag and refuses a
  // second one, as the table below shows.
  auto add = std::get<cli::AddCommand>(std::get<Command>(parse_command({"add", "--title", "T", "--tag", "a", "--tag", "b"})));
  EXPECT_EQ(add.tags, (std::vector<std::string>{"a", "b"}));
  // After "--" a word that starts with '-' is a path.
  auto imported = std::get<cli::ImportCommand>(std::get<Command>(parse_command({"import", "a.md", "--", "-b.md"})));
  EXPECT_EQ(imported.paths, (std::vector<std::filesystem::path>{"a.md", "-b.md"}));
  auto exported = std::get<cli::ExportCommand>(std::get<Command>(parse_command({"export", "out", "--format", "json"})));
  EXPECT_EQ(exported.format, cli::ExportFormat::json);
  // History is exported unless `--no-history` is given.
  EXPECT_TRUE(exported.history);
  EXPECT_FALSE(std::get<cli::ExportCommand>(std::get<Command>(parse_command({"export", "x.json", "--no-history"}))).history);

  struct Mistake {
    std::vector<std::string> arguments;
    const char* message;
  };
  // Ids and version numbers start at 1 and must be numbers as a whole, so "12abc" is refused
  // instead of being read as 12. A missing value, a repeated option and an empty path are refused
  // here too, before a library is involved.
  const Mistake mistakes[] = {
      {{"show"}, "corvella show: missing arguments"},
      {{"show", "0"}, "'0' is not a prompt id"},
      {{"show", "12abc"}, "'12abc' is not a prompt id"},
      {{"copy", "1", "2"}, "unexpected argument '2'"},
      {{"list", "--search"}, "--search needs a value"},
      {{"list", "--json=yes"}, "--json takes no value"},
      {{"list", "--tag", "a", "--tag", "b"}, "--tag is given twice"},
      {{"list", "--title", "x"}, "unknown option '--title'"},
      {{"add"}, "--title is required"},
      {{"export", "x", "--format", "yaml"}, "--format must be json or markdown"},
      {{"import"}, "missing arguments"},
      {{"export", ""}, "the file or folder to export to is empty"},
      {{"import", "a.md", ""}, "a file or folder to import is empty"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"show", "1", "--version", "x"}, "'x' is not a version number (a number from `corvella history 1`)"},
      {{"restore-version", "1"}, "missing arguments"},
      {{"restore-version", "1", "0"}, "'0' is not a version number"},
      {{"history", "1", "2"}, "unexpected argument '2'"},
  };
  for (const auto& mistake : mistakes) {
    SCOPED_TRACE(::testing::PrintToString(mistake.arguments));
    auto parsed = parse_command(mistake.arguments);
    ASSERT_TRUE(std::holds_alternative<PrintAndExit>(parsed));
    const auto& print = std::get<PrintAndExit>(parsed);
    // Mistakes in the arguments have their own status; a command that parses and then fails
    // returns `kFailureStatus`.
    EXPECT_EQ(print.status, kUsageStatus);
    EXPECT_TRUE(print.to_stderr);
    EXPECT_NE(print.text.find(mistake.message), std::string::npos) << print.text;
  }
  auto help = std::get<PrintAndExit>(parse_command({"add", "--help"}));
  EXPECT_EQ(help.status, 0);
  // `rfind` with position 0 can only match at the start, so this checks how the text begins.
  EXPECT_EQ(help.text.rfind("Usage: corvella add --title TITLE", 0), 0u) << help.text;
}

TEST_F(CliTest, AddedPromptsAreListedShownAndFiltered) {
  Ran added = run({"add", "--title", "Review", "--tag", "code", "--tag", "work", "--collection", "Dev"},
                  "Please review:\n{{clipboard}}\n");
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "Added prompt 1\n");
  // An empty title is allowed: the listing below then shows the body's first line in its place.
  // The second line must not appear there.
  ASSERT_EQ(run({"add", "--title", "", "--collection", "Dev"}, "Summarise the thread\nsecond").status, 0);
  ASSERT_EQ(run({"add", "--title", "Other"}, "x").status, 0);
  // The collection was made once, then found by name.
  EXPECT_EQ(count("SELECT COUNT(*) FROM collections"), 1);

  Ran all = run({"list"});
  ASSERT_EQ(all.status, 0) << all.err;
  // The newest prompt comes first, and a prompt without a collection or tags prints nothing for
  // them, as "Other" shows.
  EXPECT_EQ(all.out, "3  Other\n2  Summarise the thread  [Dev]\n1  Review  [Dev]  #code #work\n");

  struct Filter {
    std::vector<std::string> arguments;
    std::vector<std::int64_t> ids;
  };
  // The expected ids are in listing order, newest first. "THREAD" finds "thread", so the search
  // ignores case.
  const Filter filters[] = {
      {{"list", "--collection", "Dev", "--json"}, {2, 1}},
      {{"list", "--tag", "work", "--json"}, {1}},
      {{"list", "--search", "THREAD", "--json"}, {2}},
      {{"list", "--search", "nothing like it", "--json"}, {}},
  };
  for (const auto& filter : filters) {
    SCOPED_TRACE(::testing::PrintToString(filter.arguments));
    Ran listed = run(filter.arguments);
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::int64_t> ids;
    for (const Json& prompt : Json::parse(listed.out)) ids.push_back(prompt.at("id").get<std::int64_t>());
    EXPECT_EQ(ids, filter.ids);
  }

  Json shown = Json::parse(run({"show", "1", "--json"}).out);
  EXPECT_EQ(shown.at("title"), "Review");
  EXPECT_EQ(shown.at("body"), "Please review:\n{{clipboard}}\n");
  EXPECT_EQ(shown.at("collection"), "Dev");
  EXPECT_EQ(shown.at("tags"), Json({"code", "work"}));
  EXPECT_TRUE(shown.at("trashed_at").is_null());
  // `--body` prints the body alone and adds no final line break, so the output can be piped on
  // unchanged.
  EXPECT_EQ(run({"show", "2", "--body"}).out, "Summarise the thread\nsecond");
  const std::string text = run({"show", "1"}).out;
  EXPECT_NE(text.find("Title: Review\nCollection: Dev\nTags: code, work\n"), std::string::npos) << text;
  // A blank line separates the fields from the body.
  EXPECT_NE(text.find("\n\nPlease review:\n{{clipboard}}\n"), std::string::npos) << text;
}

// The command line lists a search in the panel's order: the same store, the same ranking.
TEST_F(CliTest, SearchListsInThePanelsOrder) {
  for (const char* title : {"Unicode check", "Code review", "Decode base64", "Cold open", "Recode video"}) {
    ok(store().create_prompt(title, "", std::nullopt));
  }
  const std::int64_t picked = ok(store().create_prompt("Encoder notes", "", std::nullopt));
  // Ties this prompt to the search "cod". The last check expects it to lead that search, ahead of
  // "Code review", which begins with those letters.
  ok(store().record_use(picked, store::UseKind::paste, "cod"));
  // "cde" stands in none of the titles as one piece; the letters only occur in that order, as in
  // "Code". It therefore exercises looser matching than the other two searches.
  for (const char* search : {"code", "cod", "cde"}) {
    SCOPED_TRACE(search);
    Ran listed = run({"list", "--search", search, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::int64_t> ids;
    for (const Json& prompt : Json::parse(listed.out)) ids.push_back(prompt.at("id").get<std::int64_t>());
    const auto panel = ok(store().list_prompts(search, std::nullopt, std::nullopt, 8, store::ListOrder::relevance));
    // Without this, two empty results would agree and the comparison would show nothing.
    ASSERT_FALSE(panel.empty());
    EXPECT_EQ(ids, ids_of(panel));
  }
  Ran cod = run({"list", "--search", "cod"});
  // Only the first line is compared: the prompt picked before for this search must lead.
  EXPECT_EQ(cod.out.substr(0, cod.out.find('\n')), std::to_string(picked) + "  Encoder notes");
}

// A prompt edited in three sessions: its history, each version, and a restore
// that is itself kept, so it can be undone.
TEST_F(CliTest, HistoryShowsAndRestoresVersions) {
  const std::int64_t id = ok(store().create_prompt("Draft", "first wording", std::nullopt));
  // An update from a new session keeps the wording it replaces as a version. After both updates,
  // version 1 is "first wording" and version 2 is "second wording", both titled "Draft"; "third
  // wording" is the current text and not yet a version.
  ok(store().update_prompt(id, "Draft", "second wording", CollectionUpdate::keep(), "one"));
  ok(store().update_prompt(id, "Final", "third wording", CollectionUpdate::keep(), "two"));
  ok(store().mark_version(id, 1, "works best"));
  const std::string number = std::to_string(id);

  Ran history = run({"history", number});
  ASSERT_EQ(history.status, 0) << history.err;
  const std::string listed = history.out;
  EXPECT_NE(listed.find("2  "), std::string::npos) << listed;
  // Both rows have the title "Draft" and only version 1 carries the mark, so the first "Draft"
  // must stand before the marked one.
  EXPECT_LT(listed.find("Draft"), listed.find("Draft  \"works best\"")) << listed;  // newest first
  const Json json = Json::parse(run({"history", number, "--json"}).out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0].at("number"), 2);
  EXPECT_EQ(json[0].at("body"), "second wording");
  EXPECT_EQ(json[1].at("mark"), "works best");

  EXPECT_EQ(run({"show", number, "--version", "1", "--body"}).out, "first wording");
  const std::string shown = run({"show", number, "--version", "2"}).out;
  EXPECT_NE(shown.find("Version: 2\nTitle: Draft\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n\nsecond wording\n"), std::string::npos) << shown;
  EXPECT_EQ(Json::parse(run({"show", number, "--version", "1", "--json"}).out).at("body"), "first wording");

  Ran restored = run({"restore-version", number, "1"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(ok(store().get_prompt(id))->body, "first wording");
  // A restore brings back the title together with the body: "Final" becomes "Draft" again.
  EXPECT_EQ(ok(store().get_prompt(id))->title, "Draft");
  const Json after = Json::parse(run({"history", number, "--json"}).out);
  // The restore kept the text it replaced, so "third wording" is now the third version, and
  // restoring that one would undo it.
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].at("body"), "third wording");
  EXPECT_EQ(after[0].at("cause"), "restore");
  // A prompt that was never edited has no versions; the command says so and still succeeds.
  const std::string fresh = std::to_string(ok(store().create_prompt("New", "x", std::nullopt)));
  EXPECT_EQ(run({"history", fresh}).out, "Prompt " + fresh + " has no earlier versions\n");
}

TEST_F(CliTest, UnknownPromptsAndVersionsFailOnStandardError) {
  const std::int64_t id = ok(store().create_prompt("Draft", "first", std::nullopt));
  // This edit leaves exactly one version, so 7 does not exist, and the count at the end can show
  // that a failed restore added none.
  ok(store().update_prompt(id, "Draft", "second", CollectionUpdate::keep(), "one"));
  const std::string number = std::to_string(id);
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // With an unknown prompt the message is about the prompt, even when a version is also given, and
  // it points to the command that lists valid numbers.
  const Case cases[] = {
      {{"history", "99"}, "corvella: there is no prompt 99 (see `corvella list`)\n"},
      {{"show", "99", "--version", "1"}, "corvella: there is no prompt 99 (see `corvella list`)\n"},
      {{"show", number, "--version", "7"},
       "corvella: prompt " + number + " has no version 7 (see `corvella history " + number + "`)\n"},
      {{"restore-version", number, "7"},
       "corvella: prompt " + number + " has no version 7 (see `corvella history " + number + "`)\n"},
      {{"restore-version", "99", "1"}, "corvella: there is no prompt 99 (see `corvella list`)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Ran ran = run(c.arguments);
    EXPECT_EQ(ran.status, cli::kFailureStatus);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, c.message);
  }
  // The failed `restore-version` calls changed neither the current text nor the history.
  EXPECT_EQ(ok(store().get_prompt(id))->body, "second");
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompt_versions"), 1);
}

TEST_F(CliTest, MistakesAreReportedAndChangeNothing) {
  const std::int64_t kept = ok(store().create_prompt("Kept", "body", std::nullopt));
  // Collection names are not unique in the store. A command that is given the name of two
  // collections must refuse, since it cannot tell which one is meant.
  ok(store().create_collection("Twice"));
  ok(store().create_collection("Twice"));
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    const char* message;
  };
  // In "caf\xc3" the last byte opens a two-byte character that never ends, so the message names
  // byte 4. The oversized inputs are one byte over their limits, 4097 bytes against 4096 for
  // names. In the last case a good tag comes before the long one, so a command that stopped
  // halfway would leave the prompt behind.
  const Case cases[] = {
      {{"show", "99"}, "", "corvella: there is no prompt 99"},
      {{"list", "--collection", "Nope"}, "", "no collection is named 'Nope'"},
      {{"list", "--collection", "Twice"}, "", "more than one collection is named 'Twice'"},
      {{"list", "--tag", "nope"}, "", "no tag is named 'nope'"},
      {{"add", "--title", "Bad"}, std::string("caf\xc3", 4), "the body is not UTF-8 text (byte 4)"},
      {{"add", "--title", "Big"}, std::string(kMaxBodyBytes + 1, 'x'), "body"},
      {{"add", "--title", "In Twice", "--collection", "Twice"}, "x", "more than one collection is named 'Twice'"},
      {{"add", "--title", "Blank tag", "--tag", "  "}, "x", "Tag name is empty"},
      // The store would name it "New collection", as the library window's button does.
      {{"add", "--title", "No collection", "--collection", ""}, "x", "Collection name is empty"},
      {{"add", "--title", "Blank collection", "--collection", " \t"}, "x", "Collection name is empty"},
      {{"add", "--title", "Long collection", "--collection", std::string(kMaxNameBytes + 1, 'c')}, "x",
       "The collection name is too long: 4097 bytes; the limit is 4 KiB (4096 bytes)."},
      {{"add", "--title", "Long tag", "--tag", "fine", "--tag", std::string(kMaxNameBytes + 1, 't')}, "x",
       "The tag name is too long: 4097 bytes; the limit is 4 KiB (4096 bytes)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Ran ran = run(c.arguments, c.input);
    EXPECT_EQ(ran.status, cli::kFailureStatus);
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
  }
  // Nothing half-added: the blank tag came after the prompt was created.
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts"), 1);
  // Just the two made above: no refused `add` left a new collection behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM collections"), 2);
  EXPECT_TRUE(ok(store().get_prompt(kept)));
}

TEST(TerminalTextTest, ControlsShowAsEscapesAndTextStaysAsItIs) {
  using cli::TextShape;
  struct Case {
    std::string text;
    std::string one_line;
    std::string lines;
  };
  const Case cases[] = {
      {"plain \xe2\x80\x94 caf\xc3\xa9 \xf0\x9f\x99\x82 \\x1b", "plain \xe2\x80\x94 caf\xc3\xa9 \xf0\x9f\x99\x82 \\x1b",
       "plain \xe2\x80\x94 caf\xc3\xa9 \xf0\x9f\x99\x82 \\x1b"},
      {std::string("a\0b\x01\x1f\x7f", 6), "a\\x00b\\x01\\x1f\\x7f", "a\\x00b\\x01\\x1f\\x7f"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"a\tb\nc\r\nd\re", "a b c  d e", "a\tb\nc\r\nd\\x0de"},
      // C1 controls as characters; U+00A0 right after them is text.
      {"\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "\\u0080\\u009b\\u009f\xc2\xa0", "\\u0080\\u009b\\u009f\xc2\xa0"},
      // Bytes that are not UTF-8: C1 bytes alone, a cut sequence, an overlong ESC.
      {"\x9b" "2J \xff \xe2\x80 \xc0\x9b", "\\x9b2J \\xff \\xe2\\x80 \\xc0\\x9b", "\\x9b2J \\xff \\xe2\\x80 \\xc0\\x9b"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(cli::terminal_text(c.text, TextShape::one_line), c.one_line);
    EXPECT_EQ(cli::terminal_text(c.text, TextShape::lines), c.lines);
  }
}

// Text from an imported file can hold terminal control sequences (set the
// window title, clear the screen): the lines for people show them as escapes,
// while --json and show --body stay exact.
TEST_F(CliTest, ControlSequencesInLibraryTextAreShownNotSentToTheTerminal) {
  struct Hostile {
    const char* what;
    std::string text;
    std::string line;  // as a one-line field (title, collection, tag) shows it
    std::string body;  // as the body shows it
  };
  // Literals such as "\xc2\x9b" "2JT" are split because a hex escape would otherwise take in the
  // digit that follows. The final T shows that text after a control sequence is kept.
  const Hostile cases[] = {
      {"window title (OSC)", "\x1b]0;owned\x07T", "\\x1b]0;owned\\x07T", "\\x1b]0;owned\\x07T"},
      {"clear screen (CSI)", "\x1b[2J\x1b[HT", "\\x1b[2J\\x1b[HT", "\\x1b[2J\\x1b[HT"},
      {"C1 CSI as UTF-8", "\xc2\x9b" "2JT", "\\u009b2JT", "\\u009b2JT"},
      {"C1 OSC as a raw byte", "\x9d" "0;x\x07T", "\\x9d0;x\\x07T", "\\x9d0;x\\x07T"},
      {"DEL and backspace", "ab\x7f\x08T", "ab\\x7f\\x08T", "ab\\x7f\\x08T"},
      {"a lone carriage return", "fake\rT", "fake T", "fake\\x0dT"},
      {"line break and tab", "a\nb\tT", "a b T", "a\nb\tT"},
      {"plain text with a backslash", "caf\xc3\xa9 C:\\x", "caf\xc3\xa9 C:\\x", "caf\xc3\xa9 C:\\x"},
  };
  // Prompts from earlier cases stay in the library, so the checks look for the row with this
  // prompt's id instead of comparing the whole listing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t collection = ok(store().create_collection("C" + c.text));
    const std::int64_t id = ok(store().create_prompt("Title " + c.text, "Body " + c.text + "\nline\ttab\r\n", collection));
    ok(store().add_tag_to_prompt(id, ok(store().get_or_create_tag("t" + c.text))));

    const std::string number = std::to_string(id);
    Ran listed = run({"list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The newest prompt is on the first line, which has no line break before it. Adding one in
    // front lets the same pattern, anchored at both ends, match there too.
    EXPECT_NE(("\n" + listed.out).find("\n" + number + "  Title " + c.line + "  [C" + c.line + "]  #t" + c.line + "\n"),
              std::string::npos)
        << listed.out;

    Ran shown = run({"show", number});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("Title: Title " + c.line + "\nCollection: C" + c.line + "\nTags: t" + c.line + "\n"),
              std::string::npos)
        << shown.out;
    // The body keeps its lines and tabs (and a Windows line end).
    EXPECT_NE(shown.out.find("\n\nBody " + c.body + "\nline\ttab\r\n"), std::string::npos) << shown.out;

    // The exact bytes, controls included, with nothing escaped.
    EXPECT_EQ(run({"show", number, "--body"}).out, "Body " + c.text + "\nline\ttab\r\n");
    // JSON text has to be UTF-8, so the case with a raw C1 byte cannot come back unchanged and is
    // left out of this comparison.
    if (is_valid_utf8(c.text)) {
      const Json json = Json::parse(run({"show", number, "--json"}).out);
      EXPECT_EQ(json.at("title"), "Title " + c.text);
      EXPECT_EQ(json.at("collection"), "C" + c.text);
      EXPECT_EQ(json.at("tags"), Json({"t" + c.text}));
      EXPECT_EQ(json.at("body"), "Body " + c.text + "\nline\ttab\r\n");
    }

    clipboard_ = "";
    Ran copied = run({"copy", number, "--raw"});
    ASSERT_EQ(copied.status, 0) << copied.err;
    // The confirmation is a line for people, so it shows the title escaped even when the copy
    // itself is raw.
    EXPECT_EQ(copied.out, "Copied \"Title " + c.line + "\" to the clipboard\n");
  }
}

// A library whose statements never end (a hostile file): the command ends
// within its patience (kLockPatience, shortened here) with the text to act
// on, and changes nothing.
TEST_F(CliTest, ACommandOnALibraryThatNeverAnswersEndsWithinItsPatience) {
  constexpr std::chrono::milliseconds kPatience{300};
  struct Case {
    const char* schema;
    std::vector<std::string> arguments;
    // SQL that removes the schema again before the next case. It is empty for the last case, which
    // has no successor.
    const char* undo;
  };
  const Case cases[] = {
      {corvella::testing::kEndlessInsertTrigger, {"add", "--title", "Stuck"}, "DROP TRIGGER endless; DROP VIEW forever"},
      {corvella::testing::kEndlessCollectionsView, {"list", "--collection", "Dev"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    ok(db().execute_script(c.schema));
    const auto began = std::chrono::steady_clock::now();
    Ran stuck = run(c.arguments, "body", kPatience);
    // The command must have used its full patience: an earlier end would mean that it failed for
    // some other reason.
    EXPECT_GE(std::chrono::steady_clock::now() - began, kPatience);
    EXPECT_EQ(stuck.status, cli::kFailureStatus);
    EXPECT_EQ(stuck.out, "");
    EXPECT_NE(stuck.err.find("The library took longer than 300 ms to answer, so the call was stopped. The file may be "
                             "damaged or hold something Corvella did not make"),
              std::string::npos)
        << stuck.err;
    // The stopped command ran on this same connection, so its call is ended before the fixture
    // queries it.
    db().end_call();
    // The `add` was stopped inside its insert and left no prompt behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM prompts"), 0);
    ok(db().execute_script(c.undo));
  }
}

// A document the import cannot read is a skipped file with its reason; a
// number past a double's range once aborted the command (status 134).
TEST_F(CliTest, ImportNamesEachSkippedFileAndItsReason) {
  const std::filesystem::path bad = dir_.path() / "huge.json";
  const std::filesystem::path good = dir_.path() / "good.md";
  {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the import reads them. 1e999 is valid JSON syntax but far above the largest
    // double, about 1.8e308.
    std::ofstream(bad) << R"({"format": "corvella-library", "version": 1e999, "prompts": []})";
    std::ofstream(good) << "---\ntitle: Good\n---\nfine";
  }
  Ran imported = run({"import", bad.string(), good.string()});
  // One skipped file makes the whole command fail, although the good file is still added and
  // counted.
  EXPECT_EQ(imported.status, cli::kFailureStatus);
  EXPECT_EQ(imported.out, "Added 1, matched 0 already in the library, skipped 1\n");
  // The column counts from 1: `{"format": "corvella-library", "version": ` takes up 42 characters,
  // so the number starts at 43.
  EXPECT_EQ(imported.err, "corvella: skipped " + bad.string() +
                              ": a number on line 1, column 43 is too large: \"1e999\"\n");
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts WHERE title = 'Good'"), 1);

  // A reason that quotes the file's own title shows its terminal controls instead of sending them.
  const std::filesystem::path hostile = dir_.path() / "hostile.json";
  std::ofstream(hostile) << R"({"format": "corvella-library", "version": 1, "prompts": [)"
                         << R"({"title": "Evil\u001b]0;pwned\u0007", "body": "b", "versions": "nope"}]})";
  Ran shown = run({"import", hostile.string()});
  EXPECT_EQ(shown.status, cli::kFailureStatus);
  EXPECT_EQ(shown.err.find('\x1b'), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("Evil\\x1b]0;pwned\\x07"), std::string::npos) << shown.err;
}

// Another program may have written bytes that are not text: shown, not fatal.
TEST_F(CliTest, JsonOutputSurvivesABodyThatIsNotUtf8) {
  // The store takes these bytes as they are, although the `add` command refuses them. The
  // unfinished last byte must come out as U+FFFD, because JSON cannot carry it.
  const std::int64_t id = ok(store().create_prompt("Raw", std::string("caf\xc3", 4), std::nullopt));
  Ran shown = run({"show", std::to_string(id), "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(Json::parse(shown.out).at("body"), "caf\xef\xbf\xbd");
  Ran listed = run({"list", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // One bad body must not stop the listing either.
  EXPECT_EQ(Json::parse(listed.out).size(), 1u);
}

TEST_F(CliTest, CopyFillsPlaceholdersAndStampsTheCopy) {
  // `{{clipboard}}` takes the text held before the copy, `{{name:you}}` falls back to "you", and
  // `{{cursor}}` leaves nothing behind.
  const std::int64_t id = ok(store().create_prompt("Ask", "About {{clipboard}} for {{name:you}}{{cursor}}.", std::nullopt));
  clipboard_ = "the diff";
  Ran copied = run({"copy", std::to_string(id)});
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(copied.out, "Copied \"Ask\" to the clipboard\n");
  EXPECT_EQ(clipboard_, "About the diff for you.");
  EXPECT_TRUE(ok(store().get_prompt(id))->last_copied_at);

  // `--raw` copies the body as stored, placeholders included.
  ASSERT_EQ(run({"copy", std::to_string(id), "--raw"}).status, 0);
  EXPECT_EQ(clipboard_, "About {{clipboard}} for {{name:you}}{{cursor}}.");

  // A clipboard that cannot be had is an error, and the copy is not stamped.
  const std::int64_t other = ok(store().create_prompt("Other", "x", std::nullopt));
  clipboard_refuses_ = true;
  Ran refused = run({"copy", std::to_string(other)});
  EXPECT_EQ(refused.status, cli::kFailureStatus);
  EXPECT_EQ(refused.err, "corvella: no clipboard here\n");
  EXPECT_FALSE(ok(store().get_prompt(other))->last_copied_at);

  // A fill past the body limit is refused with its reason: the clipboard keeps its text.
  const std::int64_t many = ok(store().create_prompt("Many", "{{clipboard}}{{clipboard}}{{clipboard}}{{clipboard}}{{clipboard}}", std::nullopt));
  clipboard_refuses_ = false;
  // 1 << 20 is 1048576 bytes. Five of them make 5242880, over the limit of 4194304, while four
  // would have met it exactly.
  clipboard_ = std::string(1 << 20, 'c');
  Ran too_long = run({"copy", std::to_string(many)});
  EXPECT_EQ(too_long.status, cli::kFailureStatus);
  EXPECT_EQ(too_long.err,
            "corvella: the filled text would be longer than 4 MiB (4194304 bytes), the limit of a prompt's body (the "
            "clipboard holds 1048576 bytes and the body uses {{clipboard}} 5 times); nothing was copied\n");
  EXPECT_EQ(clipboard_, std::string(1 << 20, 'c'));
  EXPECT_FALSE(ok(store().get_prompt(many))->last_copied_at);

  // The clipboard works again by now, so this refusal can only come from the trash.
  ok(store().trash_prompt(other));
  Ran trashed = run({"copy", std::to_string(other)});
  EXPECT_EQ(trashed.status, cli::kFailureStatus);
  EXPECT_NE(trashed.err.find("is in the trash"), std::string::npos);
}

// The app's database worker writes while a command adds: both land, and the
// file stays whole.
TEST_F(CliTest, AddsWhileAnotherConnectionWrites) {
  // Both are atomic because the writer thread and the test thread use them at the same time.
  std::atomic<bool> stop = false;
  std::atomic<int> app_writes = 0;
  // The app's connection is open before any command runs.
  auto connection = Database::open(file());
  // Must come before the thread starts: a failed ASSERT returns from the test, and destroying a
  // thread that was not joined ends the whole process.
  ASSERT_TRUE(connection) << connection.error().message;
  std::thread app([&] {
    PromptStore app_store(*connection);
    while (!stop) {
      // Only writes that succeeded are counted, so the count can be compared with the rows at the
      // end.
      if (app_store.create_prompt("app", "body", std::nullopt)) ++app_writes;
      // Writes come at the pace of a person using the app, not back to back.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int i = 0; i < 40; ++i) {
    Ran added = run({"add", "--title", "cli " + std::to_string(i), "--tag", "t"}, "body");
    // An EXPECT, not an ASSERT, because returning from here would leave the writer thread running
    // without a join.
    EXPECT_EQ(added.status, 0) << added.err;
  }
  stop = true;
  // Joined before the counts are read, so no further "app" row can appear between reading the rows
  // and reading the counter.
  app.join();
  // Without at least one write by the app, the test would not have shown two writers at once.
  EXPECT_GT(app_writes.load(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts WHERE title LIKE 'cli %'"), 40);
  // One link for each `cli` prompt: the app's prompts have no tags, so a lost tag or a doubled one
  // would change this number.
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompt_tags"), 40);
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts WHERE title = 'app'"), app_writes.load());
  auto integrity = db().fetch_all("PRAGMA integrity_check");
  ASSERT_TRUE(integrity);
  EXPECT_EQ(std::get<std::string>(integrity->front().front()), "ok");
}

// `corvella export` never writes over the library it reads, nor its backups,
// as JSON or as a Markdown folder.
TEST_F(CliTest, ExportRefusesTheLibrarysOwnFiles) {
  ASSERT_EQ(run({"add", "--title", "Kept"}, "body").status, 0);
  const std::filesystem::path backups = dir_.path() / "backups";
  // Made here because `is_empty` below throws for a folder that does not exist.
  std::filesystem::create_directories(backups);
  // The library file is tried with and without a format. The "-journal" name is where SQLite keeps
  // the rollback journal of that file, so a foreign file there could be taken for an unfinished
  // transaction.
  const std::vector<std::vector<std::string>> commands = {
      {"export", file().string()},
      {"export", file().string(), "--format", "json"},
      {"export", file().string() + "-journal", "--format", "json"},
      {"export", (backups / "x.json").string()},
      {"export", backups.string(), "--format", "markdown"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(::testing::PrintToString(command));
    Ran ran = run(command);
    EXPECT_EQ(ran.status, cli::kFailureStatus);
    EXPECT_EQ(ran.out, "");
    // The message must begin this way: the refusal comes from the check of the target, not from a
    // write that failed later.
    EXPECT_EQ(ran.err.rfind("corvella: the export failed: cannot export to ", 0), 0u) << ran.err;
  }
  // Nothing was created before the refusal, neither in the backups folder nor beside the library.
  EXPECT_TRUE(std::filesystem::is_empty(backups));
  EXPECT_FALSE(std::filesystem::exists(file().string() + "-journal"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts"), 1);
  auto integrity = db().fetch_all("PRAGMA integrity_check");
  ASSERT_TRUE(integrity);
  EXPECT_EQ(std::get<std::string>(integrity->front().front()), "ok");
}

// Restores that fail leave the backups as they were, whatever file they are
// given; one that succeeds keeps exactly one copy of the library it replaced.
TEST_F(CliTest, FailedRestoresMakeNoCopyAndARestoreMakesOne) {
  ASSERT_EQ(run({"add", "--title", "Original"}, "kept").status, 0);
  // Kept apart from the session's own backups folder, so that whatever turns up there was made by
  // a restore.
  const auto elsewhere = dir_.path() / "elsewhere";
  // Taken while the library holds only "Original". "Later" is added afterwards, so the count is 2
  // until a restore succeeds and 1 after it.
  const auto good = ok(portable::make_backup(db(), elsewhere, "manual"));
  const auto hostile = ok(portable::make_backup(db(), elsewhere, "manual"));
  // Changes the second backup after it was made, so it is still a database but holds something a
  // restore must refuse.
  corvella::testing::add_hostile_schema(hostile, corvella::testing::kHostileSchemas[0]);
  const auto text = elsewhere / "notes.db";
  std::ofstream(text) << "a text file, not a library, long enough to be read as one";
  ASSERT_EQ(run({"add", "--title", "Later"}, "changed").status, 0);

  // The two unusable files take turns, four attempts each, so a copy left behind by any attempt
  // would show in the listing below.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const auto& file = attempt % 2 == 0 ? hostile : text;
    SCOPED_TRACE(file.string());
    Ran failed = run({"restore-backup", file.string()});
    EXPECT_EQ(failed.status, cli::kFailureStatus);
    EXPECT_NE(failed.err.find("nothing was restored: " + file.string() + " cannot be restored"), std::string::npos)
        << failed.err;
  }
  EXPECT_TRUE(ok(portable::list_backups(dir_.path() / "backups")).empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts"), 2);

  Ran restored = run({"restore-backup", good.string()});
  ASSERT_EQ(restored.status, 0) << restored.err;
  const auto copies = ok(portable::list_backups(dir_.path() / "backups"));
  ASSERT_EQ(copies.size(), 1u);
  // The copy is labelled with the reason it was made, which sets it apart from a daily or manual
  // backup.
  EXPECT_EQ(copies[0].reason, portable::kRestoreBackup);
  EXPECT_EQ(restored.out, "Restored the library from " + good.string() + "\nThe library as it was is kept as " +
                              copies[0].file.string() + "\n");
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts"), 1);
}

// The damage dialog sends the user to restore-backup: it lists and restores
// whatever state the library is in, and a library that cannot be used is
// kept whole beside it, as the dialog's "Start a New Library" keeps it.
TEST(CliRestoreTest, ListsAndRestoresWhenTheLibraryIsDamagedOrMissing) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    // Brings the library file into the state under test, after the backup was made and the
    // database closed.
    std::function<void(const fs::path& file)> spoil;
    // Whether there is a file to keep: true for every state except the missing library.
    bool set_aside;
  };
  const Case cases[] = {
      {"damaged", [](const fs::path& file) { corvella::testing::overwrite_root_page(file, "prompts"); }, true},
      {"not a database",
       [](const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string(4096, 'n'); }, true},
      {"holding a trigger of another program",
       [](const fs::path& file) { corvella::testing::add_hostile_schema(file, corvella::testing::kHostileSchemas[0]); },
       true},
      {"missing", [](const fs::path& file) { fs::remove(file); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case, so a file set aside in one cannot be counted in the next.
    TempDir home;
    const fs::path folder = home.path() / ".config" / "app.corvella.desktop";
    const fs::path file = ok(open_and_migrate(folder, kDatabaseUrl, migration_list()));
    {
      // The block closes this connection before the file is spoiled.
      Database db = ok(Database::open(file));
      PromptStore prompts(db);
      for (int i = 0; i < 30; ++i) ok(prompts.create_prompt("From the backup", std::string(300, 'b'), std::nullopt));
      ok(portable::make_backup(db, folder / "backups", "daily"));
      // Written after the backup, so a restore must lose it: 31 prompts before, 30 after.
      ok(prompts.create_prompt("After the backup", "gone", std::nullopt));
    }
    c.spoil(file);
    // Read after the damage, because the file set aside must match the damaged library, not the
    // good one.
    const std::string spoiled = corvella::testing::bytes_of(file);

    platform::HeadlessPlatform desktop;
    // HOME is what leads the command to the library made above.
    const Environment env = corvella::testing::environment_with({{"HOME", home.path().string()}});
    // `run_command_line` takes no streams, so its output is captured from the real ones. Each call
    // captures anew, which keeps the two commands' output apart.
    const auto command_line = [&](const std::vector<std::string>& arguments) {
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      const int status = cli::run_command_line(std::get<Command>(cli::parse_command(arguments)), desktop, env);
      Ran ran{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
      return ran;
    };

    // Without an argument the command lists the backups and restores nothing; this must work while
    // the library itself cannot be used.
    Ran listed = command_line({"restore-backup"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("-daily.db"), std::string::npos) << listed.out;

    // The number refers to an entry in that listing, here the single daily backup.
    Ran restored = command_line({"restore-backup", "1"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    Database db = ok(Database::open(file));
    EXPECT_EQ(ok(db.fetch_all("SELECT COUNT(*) FROM prompts WHERE title = 'From the backup'")).at(0).at(0),
              Value(std::int64_t{30}));
    // The total is also 30, so the prompt added after the backup is gone.
    EXPECT_EQ(ok(db.fetch_all("SELECT COUNT(*) FROM prompts")).at(0).at(0), Value(std::int64_t{30}));

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with("lumenark.db.damaged-")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), c.set_aside ? 1u : 0u);
    if (c.set_aside) {
      // Byte for byte the spoiled file: it was set aside whole, without a repair or a rewrite.
      EXPECT_EQ(corvella::testing::bytes_of(aside[0]), spoiled);
      EXPECT_NE(restored.out.find("The library that could not be used is kept as " + aside[0].string()),
                std::string::npos)
          << restored.out;
    }
    // The file set aside is the copy; a missing library has nothing to keep.
    const auto backups = ok(portable::list_backups(folder / "backups"));
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].reason, "daily");
  }
}

}  // namespace
}  // namespace corvella::store::testing
