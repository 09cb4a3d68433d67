// What the command line asks of a start: options that run (or are handed to
// the running instance), or a text to print and a status to exit with.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/app/print_and_exit.h"
#include "shell/cli/cli_command.h"

namespace corvella {

// An action the running instance performs, in the order given.
enum class StartAction {
  toggle_panel,  // as the global shortcut: the quick-search panel opens or closes
  show_library,  // the library window shown and focused
  new_prompt,    // the library window with a new prompt being edited
  quit,          // the quit path of the tray's Quit
  reload,        // the library changed behind the app (a command): every page lists it again
};

struct StartOptions {
  // --hidden (the login item's start): no window is shown at start; handed
  // to a running instance, nothing visible happens.
  bool hidden = false;
  std::vector<StartAction> actions;
  // The arguments as given, handed over as they are to a running instance.
  std::vector<std::string> arguments;

  bool asks(StartAction action) const;
};

// Nothing to run: print the text (to stderr when it is an error) and exit;
// or a command on the library (cli_command.h) that runs without the desktop.
using CommandLine = std::variant<StartOptions, PrintAndExit, cli::Command>;

// The arguments after the program name. Read left to right: --help and
// --version answer at once; anything unknown is a usage error. An argument
// that does not start with '-' names a command (cli_command.h) when it comes
// first.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// The usage text --help prints (and an error prints after its first line).
std::string usage_text();

}  // namespace corvella
