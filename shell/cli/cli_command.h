// The commands on the library a terminal can run: `corvella list`, `show`,
// `add`, `copy`, `export`, `import`, `restore-backup`, `history` and
// `restore-version`. They open the
// database themselves, whether or not the application is running.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/app/print_and_exit.h"

namespace corvella::cli {

struct ListCommand {
  std::optional<std::string> search;
  std::optional<std::string> collection;  // by name
  std::optional<std::string> tag;         // by name
  bool json = false;
};

struct ShowCommand {
  std::int64_t id = 0;
  bool body_only = false;
  bool json = false;
  std::optional<std::int64_t> version;  // an earlier version by number instead of the prompt
};

// The body comes from standard input.
struct AddCommand {
  std::string title;
  std::vector<std::string> tags;
  std::optional<std::string> collection;
  bool json = false;
};

struct CopyCommand {
  std::int64_t id = 0;
  bool raw = false;  // the body as stored, placeholders not filled
};

enum class ExportFormat { by_name, json, markdown };

struct ExportCommand {
  std::filesystem::path target;
  ExportFormat format = ExportFormat::by_name;  // by name: ".json" is JSON, anything else a Markdown folder
  std::optional<std::string> collection;
  bool history = true;  // the prompts' earlier versions, in a JSON document
};

struct ImportCommand {
  std::vector<std::filesystem::path> paths;
  bool json = false;
};

// No choice: list the backups.
struct RestoreBackupCommand {
  std::optional<std::string> choice;  // a number from the list or a file
  bool json = false;
};

// A prompt's earlier versions, newest first.
struct HistoryCommand {
  std::int64_t id = 0;
  bool json = false;
};

// Puts a version's title and body back; the text it replaces becomes a version.
struct RestoreVersionCommand {
  std::int64_t id = 0;
  std::int64_t number = 0;
};

// GNOME's own shortcut for the panel, on Corvella's key.
struct GnomeShortcutCommand {
  bool remove = false;  // false: set it up (or move it to the current key)
};

using Command = std::variant<ListCommand, ShowCommand, AddCommand, CopyCommand, ExportCommand, ImportCommand,
                             RestoreBackupCommand, HistoryCommand, RestoreVersionCommand, GnomeShortcutCommand>;

// Whether the word names a command.
bool is_command(std::string_view word);

// The arguments from the command's word on. --help after the word prints
// the command's own help; a mistake prints it to stderr with kUsageStatus.
std::variant<Command, PrintAndExit> parse_command(const std::vector<std::string>& arguments);

// The lines `corvella --help` adds about the commands.
std::string commands_help();

}  // namespace corvella::cli
