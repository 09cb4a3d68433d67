// The terminal's commands on a real library: what they print, what they
// change, and that they keep to the store's rules while the app writes too.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/cli/cli_command.h"
#include "shell/cli/cli_output.h"
#include "shell/cli/cli_run.h"
#include "store/limits.h"
#include "tests/store/endless.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

using corvella::cli::Command;
using Json = nlohmann::json;

struct Ran {
  int status = 0;
  std::string out;
  std::string err;
};

class CliTest : public StoreTest {
 protected:
  Ran run(const std::vector<std::string>& arguments, const std::string& input = "",
          std::chrono::milliseconds patience = cli::kLockPatience) {
    auto parsed = cli::parse_command(arguments);
    if (auto* print = std::get_if<PrintAndExit>(&parsed)) {
      ADD_FAILURE() << "not a command: " << print->text;
      return {print->status, "", print->text};
    }
    std::istringstream in(input);
    std::ostringstream out, err;
    cli::Session session{db(), PromptStore(db()), dir_.path() / "backups", in, out, err,
                         [this](const auto& make_text) -> Status {
                           if (clipboard_refuses_) return Error{"no clipboard here"};
                           clipboard_ = make_text(clipboard_);
                           return {};
                         },
                         patience,
                         std::chrono::steady_clock::now()};
    const int status = cli::run_command(session, std::get<Command>(parsed));
    return {status, out.str(), err.str()};
  }

  std::optional<std::string> clipboard_;
  bool clipboard_refuses_ = false;
};

TEST(CliCommandTest, ArgumentsBecomeCommandsOrUsageErrors) {
  using cli::parse_command;
  auto list = std::get<Command>(parse_command({"list", "--search", "a b", "--tag=x", "--json"}));
  const auto& listed = std::get<cli::ListCommand>(list);
  EXPECT_EQ(listed.search, "a b");
  EXPECT_EQ(listed.tag, "x");
  EXPECT_FALSE(listed.collection);
  EXPECT_TRUE(listed.json);

  auto add = std::get<cli::AddCommand>(std::get<Command>(parse_command({"add", "--title", "T", "--tag", "a", "--tag", "b"})));
  EXPECT_EQ(add.tags, (std::vector<std::string>{"a", "b"}));
  // After "--" a word that starts with '-' is a path.
  auto imported = std::get<cli::ImportCommand>(std::get<Command>(parse_command({"import", "a.md", "--", "-b.md"})));
  EXPECT_EQ(imported.paths, (std::vector<std::filesystem::path>{"a.md", "-b.md"}));
  auto exported = std::get<cli::ExportCommand>(std::get<Command>(parse_command({"export", "out", "--format", "json"})));
  EXPECT_EQ(exported.format, cli::ExportFormat::json);

  struct Mistake {
    std::vector<std::string> arguments;
    const char* message;
  };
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
      {{"frobnicate"}, "unknown command 'frobnicate'"},
  };
  for (const auto& mistake : mistakes) {
    SCOPED_TRACE(::testing::PrintToString(mistake.arguments));
    auto parsed = parse_command(mistake.arguments);
    ASSERT_TRUE(std::holds_alternative<PrintAndExit>(parsed));
    const auto& print = std::get<PrintAndExit>(parsed);
    EXPECT_EQ(print.status, kUsageStatus);
    EXPECT_TRUE(print.to_stderr);
    EXPECT_NE(print.text.find(mistake.message), std::string::npos) << print.text;
  }
  auto help = std::get<PrintAndExit>(parse_command({"add", "--help"}));
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.text.rfind("Usage: corvella add --title TITLE", 0), 0u) << help.text;
}

TEST_F(CliTest, AddedPromptsAreListedShownAndFiltered) {
  Ran added = run({"add", "--title", "Review", "--tag", "code", "--tag", "work", "--collection", "Dev"},
                  "Please review:\n{{clipboard}}\n");
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "Added prompt 1\n");
  ASSERT_EQ(run({"add", "--title", "", "--collection", "Dev"}, "Summarise the thread\nsecond").status, 0);
  ASSERT_EQ(run({"add", "--title", "Other"}, "x").status, 0);
  // The collection was made once, then found by name.
  EXPECT_EQ(count("SELECT COUNT(*) FROM collections"), 1);

  Ran all = run({"list"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "3  Other\n2  Summarise the thread  [Dev]\n1  Review  [Dev]  #code #work\n");

  struct Filter {
    std::vector<std::string> arguments;
    std::vector<std::int64_t> ids;
  };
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
  EXPECT_EQ(run({"show", "2", "--body"}).out, "Summarise the thread\nsecond");
  const std::string text = run({"show", "1"}).out;
  EXPECT_NE(text.find("Title: Review\nCollection: Dev\nTags: code, work\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\nPlease review:\n{{clipboard}}\n"), std::string::npos) << text;
}

TEST_F(CliTest, MistakesAreReportedAndChangeNothing) {
  const std::int64_t kept = ok(store().create_prompt("Kept", "body", std::nullopt));
  ok(store().create_collection("Twice"));
  ok(store().create_collection("Twice"));
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    const char* message;
  };
  const Case cases[] = {
      {{"show", "99"}, "", "corvella: there is no prompt 99"},
      {{"list", "--collection", "Nope"}, "", "no collection is named 'Nope'"},
      {{"list", "--collection", "Twice"}, "", "more than one collection is named 'Twice'"},
      {{"list", "--tag", "nope"}, "", "no tag is named 'nope'"},
      {{"add", "--title", "Bad"}, std::string("caf\xc3", 4), "the body is not UTF-8 text (byte 4)"},
      {{"add", "--title", "Big"}, std::string(kMaxBodyBytes + 1, 'x'), "body"},
      {{"add", "--title", "In Twice", "--collection", "Twice"}, "x", "more than one collection is named 'Twice'"},
      {{"add", "--title", "Blank tag", "--tag", "  "}, "x", "Tag name is empty"},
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
  EXPECT_EQ(count("SELECT COUNT(*) FROM collections"), 2);
  EXPECT_TRUE(ok(store().get_prompt(kept)));
}

// Another program may have written bytes that are not text: shown, not fatal.
// A library whose statements never end (a hostile file): the command ends
// within its patience (kLockPatience, shortened here) with the text to act
// on, and changes nothing.
TEST_F(CliTest, ACommandOnALibraryThatNeverAnswersEndsWithinItsPatience) {
  constexpr std::chrono::milliseconds kPatience{300};
  struct Case {
    const char* schema;
    std::vector<std::string> arguments;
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
    EXPECT_GE(std::chrono::steady_clock::now() - began, kPatience);
    EXPECT_EQ(stuck.status, cli::kFailureStatus);
    EXPECT_EQ(stuck.out, "");
    EXPECT_NE(stuck.err.find("The library took longer than 300 ms to answer, so the call was stopped. The file may be "
                             "damaged or hold something Corvella did not make"),
              std::string::npos)
        << stuck.err;
    db().end_call();
    EXPECT_EQ(count("SELECT COUNT(*) FROM prompts"), 0);
    ok(db().execute_script(c.undo));
  }
}

TEST_F(CliTest, JsonOutputSurvivesABodyThatIsNotUtf8) {
  const std::int64_t id = ok(store().create_prompt("Raw", std::string("caf\xc3", 4), std::nullopt));
  Ran shown = run({"show", std::to_string(id), "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(Json::parse(shown.out).at("body"), "caf\xef\xbf\xbd");
  Ran listed = run({"list", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(Json::parse(listed.out).size(), 1u);
}

TEST_F(CliTest, CopyFillsPlaceholdersAndStampsTheCopy) {
  const std::int64_t id = ok(store().create_prompt("Ask", "About {{clipboard}} for {{name:you}}{{cursor}}.", std::nullopt));
  clipboard_ = "the diff";
  Ran copied = run({"copy", std::to_string(id)});
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(copied.out, "Copied \"Ask\" to the clipboard\n");
  EXPECT_EQ(clipboard_, "About the diff for you.");
  EXPECT_TRUE(ok(store().get_prompt(id))->last_copied_at);

  ASSERT_EQ(run({"copy", std::to_string(id), "--raw"}).status, 0);
  EXPECT_EQ(clipboard_, "About {{clipboard}} for {{name:you}}{{cursor}}.");

  // A clipboard that cannot be had is an error, and the copy is not stamped.
  const std::int64_t other = ok(store().create_prompt("Other", "x", std::nullopt));
  clipboard_refuses_ = true;
  Ran refused = run({"copy", std::to_string(other)});
  EXPECT_EQ(refused.status, cli::kFailureStatus);
  EXPECT_EQ(refused.err, "corvella: no clipboard here\n");
  EXPECT_FALSE(ok(store().get_prompt(other))->last_copied_at);

  clipboard_refuses_ = false;
  ok(store().trash_prompt(other));
  Ran trashed = run({"copy", std::to_string(other)});
  EXPECT_EQ(trashed.status, cli::kFailureStatus);
  EXPECT_NE(trashed.err.find("is in the trash"), std::string::npos);
}

// The app's database worker writes while a command adds: both land, and the
// file stays whole.
TEST_F(CliTest, AddsWhileAnotherConnectionWrites) {
  std::atomic<bool> stop = false;
  std::atomic<int> app_writes = 0;
  // The app's connection is open before any command runs.
  auto connection = Database::open(file());
  ASSERT_TRUE(connection) << connection.error().message;
  std::thread app([&] {
    PromptStore app_store(*connection);
    while (!stop) {
      if (app_store.create_prompt("app", "body", std::nullopt)) ++app_writes;
      // Writes come at the pace of a person using the app, not back to back.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int i = 0; i < 40; ++i) {
    Ran added = run({"add", "--title", "cli " + std::to_string(i), "--tag", "t"}, "body");
    EXPECT_EQ(added.status, 0) << added.err;
  }
  stop = true;
  app.join();
  EXPECT_GT(app_writes.load(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts WHERE title LIKE 'cli %'"), 40);
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompt_tags"), 40);
  EXPECT_EQ(count("SELECT COUNT(*) FROM prompts WHERE title = 'app'"), app_writes.load());
  auto integrity = db().fetch_all("PRAGMA integrity_check");
  ASSERT_TRUE(integrity);
  EXPECT_EQ(std::get<std::string>(integrity->front().front()), "ok");
}

}  // namespace
}  // namespace corvella::store::testing
