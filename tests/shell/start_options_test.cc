// The command line: what starts (or is handed over), what prints and exits.
#include "shell/app/start_options.h"

#include <gtest/gtest.h>

namespace corvella::testing {
namespace {

using Args = std::vector<std::string>;
using Actions = std::vector<StartAction>;

// One accepted command line and what it must parse to. The hidden flag is kept apart from the
// actions, so "--hidden" by itself gives an empty action list.
struct StartCase {
  Args arguments;
  bool hidden;
  Actions actions;
};

// Actions keep the order they were typed in, and repeats are not merged: new-prompt, toggle-panel,
// new-prompt stays a list of three.
TEST(CommandLineTest, StartOptionsAreReadInOrder) {
  const StartCase cases[] = {
      {{}, false, {}},
      {{"--hidden"}, true, {}},
      {{"--toggle-panel"}, false, {StartAction::toggle_panel}},
      {{"--show-library"}, false, {StartAction::show_library}},
      {{"--new-prompt"}, false, {StartAction::new_prompt}},
      {{"--quit"}, false, {StartAction::quit}},
      {{"--reload"}, false, {StartAction::reload}},
      {{"--hidden", "--toggle-panel"}, true, {StartAction::toggle_panel}},
      {{"--new-prompt", "--toggle-panel", "--new-prompt"},
       false,
       {StartAction::new_prompt, StartAction::toggle_panel, StartAction::new_prompt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine parsed = parse_command_line(c.arguments);
    // Checked before std::get, which would throw on another alternative and hide which row went
    // wrong.
    ASSERT_TRUE(std::holds_alternative<StartOptions>(parsed));
    const auto& options = std::get<StartOptions>(parsed);
    EXPECT_EQ(options.hidden, c.hidden);
    EXPECT_EQ(options.actions, c.actions);
    // Handed over to a running instance exactly as given.
    EXPECT_EQ(options.arguments, c.arguments);
  }
}

// One command line that must not start anything. The text is given as a prefix, so long usage
// output need not be repeated in full.
struct PrintCase {
  Args arguments;
  const char* starts_with;
  bool to_stderr;
  int status;
};

// Reading stops at the first argument that decides the outcome: "--version --bogus" prints the
// version with status 0, while "--bogus --help" is a mistake. Options match exactly, so "--Hidden"
// and "--hidden=yes" are both unknown. A bad first word is an unknown command, but a bare word
// after an option is an unexpected argument, even "list". Once a command is recognised, its
// mistakes are reported under its own name.
TEST(CommandLineTest, HelpVersionAndMistakesPrintAndExit) {
  const PrintCase cases[] = {
      {{"--version"}, "Corvella 0.3.0\n", false, 0},
      {{"--help"}, "Usage: corvella [OPTION...]\n", false, 0},
      // Read left to right: the first that answers wins.
      {{"--toggle-panel", "--help"}, "Usage: corvella", false, 0},
      {{"--version", "--bogus"}, "Corvella 0.3.0\n", false, 0},
      {{"--bogus"}, "Corvella: unknown option '--bogus'\nUsage: corvella", true, kUsageStatus},
      {{"--hidden", "-x"}, "Corvella: unknown option '-x'\n", true, kUsageStatus},
      {{"--bogus", "--help"}, "Corvella: unknown option '--bogus'\n", true, kUsageStatus},
      {{"--Hidden"}, "Corvella: unknown option '--Hidden'\n", true, kUsageStatus},
      {{"--hidden=yes"}, "Corvella: unknown option '--hidden=yes'\n", true, kUsageStatus},
      {{"lsit"}, "Corvella: unknown command 'lsit'\n", true, kUsageStatus},
      {{""}, "Corvella: unknown command ''\n", true, kUsageStatus},
      {{"--show-library", "file.txt"}, "Corvella: unexpected argument 'file.txt'\n", true, kUsageStatus},
      // A command is the first word only.
      {{"--hidden", "list"}, "Corvella: unexpected argument 'list'\n", true, kUsageStatus},
      {{"list", "--bogus"}, "corvella list: unknown option '--bogus'\nUsage: corvella list", true, kUsageStatus},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine parsed = parse_command_line(c.arguments);
    ASSERT_TRUE(std::holds_alternative<PrintAndExit>(parsed));
    const auto& print = std::get<PrintAndExit>(parsed);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; anything else gives npos.
    EXPECT_EQ(print.text.rfind(c.starts_with, 0), 0u) << print.text;
    EXPECT_EQ(print.to_stderr, c.to_stderr);
    EXPECT_EQ(print.status, c.status);
  }
}

TEST(CommandLineTest, AFirstWordThatNamesACommandRunsIt) {
  const CommandLine parsed = parse_command_line({"show", "7", "--body"});
  ASSERT_TRUE(std::holds_alternative<cli::Command>(parsed));
  // Unlike std::get, get_if answers null for another command, which the assertion below turns into
  // a plain failure.
  const auto* show = std::get_if<cli::ShowCommand>(&std::get<cli::Command>(parsed));
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->id, 7);
  EXPECT_TRUE(show->body_only);
  // The usage names every command.
  for (const char* command : {"list", "show", "add", "copy", "export", "import", "restore-backup"}) {
    // The newline, two spaces and trailing space tie the match to an entry at the start of a line;
    // the word "list" inside a sentence would not count.
    EXPECT_NE(usage_text().find(std::string("\n  ") + command + " "), std::string::npos) << command;
  }
}

// Ties the help text to the parser: the options looked up in the usage are also parsed, so one
// that is documented but unknown to the parser does not pass as a start option.
TEST(CommandLineTest, UsageNamesEveryOption) {
  const std::string usage = usage_text();
  for (const char* option :
       {"--toggle-panel", "--show-library", "--new-prompt", "--hidden", "--quit", "--version", "--help"}) {
    EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
    // Every option the usage names is one the parser takes.
    const CommandLine parsed = parse_command_line({option});
    // "--version" and "--help" print and must do so with status 0; the options that give
    // StartOptions skip this check.
    if (auto* print = std::get_if<PrintAndExit>(&parsed)) EXPECT_EQ(print->status, 0) << option;
  }
}

}  // namespace
}  // namespace corvella::testing
