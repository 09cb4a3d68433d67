/*
 * Turns a command line into one typed Command, or into a text to print with an exit status. A
 * static table describes each command's options and positional counts; parse_command finds the
 * entry by the first word, split sorts the remaining words by that entry, and to_command reads the
 * sorted words into the command's struct. Because split has already checked the counts, to_command
 * takes the required positionals without testing for them. Nothing here touches the library, and
 * the same table also produces the help texts.
 */
#include "shell/cli/cli_command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

namespace corvella::cli {

namespace {

// One option as its command accepts it. Without takes_value a form such as `--json=1` is refused;
// without repeats a second occurrence is refused.
struct OptionEntry {
  std::string_view name;
  bool takes_value = false;
  bool repeats = false;
};

// One row of the command table. Both positional counts default to 0, so a row that leaves them out
// accepts options only. The minimum must cover every positional that to_command reads
// unconditionally.
struct CommandEntry {
  std::string_view name;
  std::string_view synopsis;
  std::string_view summary;
  std::vector<OptionEntry> options;
  std::size_t min_positionals = 0;
  std::size_t max_positionals = 0;
};

const std::vector<CommandEntry>& commands() {
  // Built on the first call and never changed, so the pointers find_command returns stay valid.
  // Row order is the order of the help. A new row needs its own branch in to_command, which treats
  // whatever name is left at its end as restore-backup.
  static const std::vector<CommandEntry> table{
      {"list", "list [--search TEXT] [--collection NAME] [--tag NAME] [--json]",
       "the live prompts, most recently updated first",
       {{"--search", true}, {"--collection", true}, {"--tag", true}, {"--json"}}},
      {"show", "show ID [--version N] [--body] [--json]",
       "one prompt: its details and body (--body: the body alone; --version: an earlier version)",
       {{"--body"}, {"--json"}, {"--version", true}}, 1, 1},
      {"add", "add --title TITLE [--tag NAME]... [--collection NAME] [--json] < BODY",
       "a new prompt whose body is read from standard input",
       {{"--title", true}, {"--tag", true, true}, {"--collection", true}, {"--json"}}},
      {"copy", "copy ID [--raw]", "put a prompt on the clipboard, placeholders filled (--raw: as stored)",
       {{"--raw"}}, 1, 1},
      {"export", "export FILE.json|FOLDER [--format json|markdown] [--collection NAME] [--no-history]",
       "the library as one JSON document (with each prompt's versions unless --no-history) or a folder of Markdown "
       "files",
       {{"--format", true}, {"--collection", true}, {"--no-history"}}, 1, 1},
      {"import", "import PATH... [--json]", "JSON documents, Markdown and text files, or folders of them",
       {{"--json"}}, 1, SIZE_MAX},
      {"restore-backup", "restore-backup [NUMBER|FILE] [--json]",
       "list the backups, or replace the library with one (the current one is backed up first)",
       {{"--json"}}, 0, 1},
      {"history", "history ID [--json]", "a prompt's earlier versions, newest first", {{"--json"}}, 1, 1},
      {"restore-version", "restore-version ID N",
       "put version N of a prompt back (the text it replaces is kept as a version)", {}, 2, 2},
      {"gnome-shortcut", "gnome-shortcut set|remove",
       "have GNOME run the quick-search panel on Corvella's shortcut (set), or no longer (remove)", {}, 1, 1},
  };
  return table;
}

const CommandEntry* find_command(std::string_view word) {
  const auto& table = commands();
  // The match is exact and case-sensitive; null means no such command.
  const auto found = std::find_if(table.begin(), table.end(), [&](const CommandEntry& c) { return c.name == word; });
  return found == table.end() ? nullptr : &*found;
}

std::string command_help(const CommandEntry& entry) {
  // Raises the summary's first letter and adds the full stop, so the table's summaries carry
  // neither and must not be empty: "a prompt's earlier versions, newest first" prints as "A
  // prompt's earlier versions, newest first."
  return "Usage: corvella " + std::string(entry.synopsis) + "\n\n" + std::string(1, char(std::toupper(entry.summary[0]))) +
         std::string(entry.summary.substr(1)) + ".\n";
}

PrintAndExit usage_error(const CommandEntry& entry, const std::string& problem) {
  // The flag sends the text to stderr; a help request passes false and status 0 instead.
  return {"corvella " + std::string(entry.name) + ": " + problem + "\n" + command_help(entry), true, kUsageStatus};
}

// Options and positionals as given, before each command reads its own.
struct Words {
  // Values by option name, in the order given. A key is present only if the option was given, and
  // a flag holds one empty string. std::less<> allows lookup by string_view without building a
  // string.
  std::map<std::string, std::vector<std::string>, std::less<>> options;
  std::vector<std::string> positionals;

  bool has(std::string_view name) const { return options.find(name) != options.end(); }
  std::optional<std::string> value(std::string_view name) const {
    const auto found = options.find(name);
    if (found == options.end()) return std::nullopt;
    // split adds a value as soon as it creates a key, so a list found here has a first entry.
    return found->second.front();
  }
  std::vector<std::string> values(std::string_view name) const {
    const auto found = options.find(name);
    return found == options.end() ? std::vector<std::string>{} : found->second;
  }
};

// Sorts the words into options and positionals by the entry's rules and stops at the first
// mistake. Options and positionals may be mixed in any order.
std::variant<Words, PrintAndExit> split(const CommandEntry& entry, const std::vector<std::string>& arguments) {
  Words words;
  bool options_ended = false;
  // Starts at 1 because the first argument is the command's own word.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An empty word and a lone "-" are too short to be options and count as positionals. After
    // "--" every word does: `import -- --notes.md` imports a file named "--notes.md".
    if (options_ended || argument.size() < 2 || argument.front() != '-') {
      words.positionals.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Checked inside the loop, ahead of the positional counts, so `show --help` works without an
    // id. A mistake earlier on the line still wins: `list --bogus --help` reports the unknown
    // option.
    if (argument == "--help" || argument == "-h") return PrintAndExit{command_help(entry), false, 0};
    // --name=value is the same as --name value.
    const std::size_t equals = argument.find('=');
    // With no '=' the length is npos and the whole word is the name. Only the first '=' splits:
    // `--tag=a=b` gives the name "--tag" and the value "a=b".
    const std::string name = argument.substr(0, equals);
    const auto option = std::find_if(entry.options.begin(), entry.options.end(),
                                     [&](const OptionEntry& known) { return known.name == name; });
    if (option == entry.options.end()) return usage_error(entry, "unknown option '" + name + "'");
    std::string value;
    if (option->takes_value) {
      if (equals != std::string::npos) {
        // May be empty: `--search=` counts as given, with an empty value.
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // Takes the next word whatever it looks like, so `--title --json` sets the title to
        // "--json". The increment keeps the loop from reading that word again.
        value = arguments[++i];
      } else {
        return usage_error(entry, name + " needs a value");
      }
    } else if (equals != std::string::npos) {
      return usage_error(entry, name + " takes no value");
    }
    // A flag also stores its empty value, which is what makes a second `--json` detectable here.
    // `--tag a --tag b` keeps both values in order.
    auto& given = words.options[name];
    if (!given.empty() && !option->repeats) return usage_error(entry, name + " is given twice");
    given.push_back(std::move(value));
  }
  if (words.positionals.size() < entry.min_positionals) return usage_error(entry, "missing arguments");
  if (words.positionals.size() > entry.max_positionals) {
    // The maximum is also the index of the first surplus word: for `show 1 2` it is 1, which names
    // '2'.
    return usage_error(entry, "unexpected argument '" + words.positionals[entry.max_positionals] + "'");
  }
  return words;
}

// Reads a whole number of 1 or more, for prompt ids and version numbers alike. The parse must end
// at the end of the text, so "12x" is refused, as are "", "+5", "0", "-3" and numbers beyond 64
// bits.
std::optional<std::int64_t> read_id(std::string_view text) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc{} || end != text.data() + text.size() || id < 1) return std::nullopt;
  return id;
}

// Chooses the struct by the entry's name and checks what the table cannot express: number formats,
// required options and allowed words. The words must come from split with the same entry.
std::variant<Command, PrintAndExit> to_command(const CommandEntry& entry, const Words& words) {
  const std::string_view name = entry.name;
  if (name == "list") {
    return ListCommand{words.value("--search"), words.value("--collection"), words.value("--tag"), words.has("--json")};
  }
  if (name == "show" || name == "copy" || name == "history" || name == "restore-version") {
    // These four commands all require at least one positional, and their first is the prompt id.
    const auto id = read_id(words.positionals.front());
    if (!id) return usage_error(entry, "'" + words.positionals.front() + "' is not a prompt id (a number from `corvella list`)");
    // A version number as `corvella history` lists it.
    const auto version_number = [&](const std::string& text) -> std::variant<std::int64_t, PrintAndExit> {
      // The lambda serves both `show --version` and `restore-version`, and captures the id so that
      // its message can point to the right history.
      if (const auto number = read_id(text)) return *number;
      return usage_error(entry, "'" + text + "' is not a version number (a number from `corvella history " +
                                    std::to_string(*id) + "`)");
    };
    if (name == "show") {
      ShowCommand show{*id, words.has("--body"), words.has("--json"), std::nullopt};
      if (const auto given = words.value("--version")) {
        auto number = version_number(*given);
        if (auto* print = std::get_if<PrintAndExit>(&number)) return std::move(*print);
        show.version = std::get<std::int64_t>(number);
      }
      return show;
    }
    if (name == "history") return HistoryCommand{*id, words.has("--json")};
    if (name == "restore-version") {
      auto number = version_number(words.positionals[1]);
      if (auto* print = std::get_if<PrintAndExit>(&number)) return std::move(*print);
      return RestoreVersionCommand{*id, std::get<std::int64_t>(number)};
    }
    return CopyCommand{*id, words.has("--raw")};
  }
  if (name == "add") {
    const auto title = words.value("--title");
    // Only a missing option is an error; `--title=` passes on an empty title.
    if (!title) return usage_error(entry, "--title is required");
    return AddCommand{*title, words.values("--tag"), words.value("--collection"), words.has("--json")};
  }
  if (name == "export") {
    // Stays by_name when --format is not given, which leaves the decision to the target's
    // extension when the export runs.
    ExportFormat format = ExportFormat::by_name;
    if (const auto given = words.value("--format")) {
      if (*given == "json") {
        format = ExportFormat::json;
      } else if (*given == "markdown") {
        format = ExportFormat::markdown;
      } else {
        return usage_error(entry, "--format must be json or markdown, not '" + *given + "'");
      }
    }
    // An empty word names no place; the file system's own error for it says nothing useful.
    if (words.positionals.front().empty()) return usage_error(entry, "the file or folder to export to is empty");
    return ExportCommand{words.positionals.front(), format, words.value("--collection"), !words.has("--no-history")};
  }
  if (name == "import") {
    for (const std::string& path : words.positionals) {
      // One empty path refuses the whole command before any path is imported.
      if (path.empty()) return usage_error(entry, "a file or folder to import is empty");
    }
    return ImportCommand{std::vector<std::filesystem::path>(words.positionals.begin(), words.positionals.end()),
                         words.has("--json")};
  }
  if (name == "gnome-shortcut") {
    const std::string& action = words.positionals.front();
    if (action != "set" && action != "remove") return usage_error(entry, "say set or remove, not '" + action + "'");
    // Any word but set and remove was refused above, so false can only mean set.
    return GnomeShortcutCommand{action == "remove"};
  }
  RestoreBackupCommand restore;
  // Without a positional the choice stays unset, which means listing the backups. Whether a given
  // word is a number or a file is decided when the command runs.
  if (!words.positionals.empty()) restore.choice = words.positionals.front();
  restore.json = words.has("--json");
  return restore;
}

}  // namespace

bool is_command(std::string_view word) { return find_command(word) != nullptr; }

std::variant<Command, PrintAndExit> parse_command(const std::vector<std::string>& arguments) {
  // An empty argument list takes the same path as an unknown word, and its message quotes an empty
  // name.
  const CommandEntry* entry = arguments.empty() ? nullptr : find_command(arguments.front());
  if (!entry) {
    return PrintAndExit{"corvella: unknown command '" + (arguments.empty() ? std::string() : arguments.front()) +
                            "'\n" + commands_help(),
                        true, kUsageStatus};
  }
  auto split_words = split(*entry, arguments);
  // Covers the command's help as well as mistakes; both end the parse with a text to print.
  if (auto* print = std::get_if<PrintAndExit>(&split_words)) return std::move(*print);
  return to_command(*entry, std::get<Words>(split_words));
}

std::string commands_help() {
  std::string text = "Commands on the library (they work whether or not Corvella is running):\n";
  for (const CommandEntry& entry : commands()) {
    std::string line = "  " + std::string(entry.name);
    // Pads the name to a fixed column, but would also cut a longer one. The longest now, "
    // restore-version", takes 17 of the 20 characters.
    line.resize(20, ' ');
    text += line + std::string(entry.summary) + "\n";
  }
  text += "Run `corvella COMMAND --help` for a command's options.\n";
  return text;
}

}  // namespace corvella::cli
