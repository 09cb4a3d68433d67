/*
 * Turns the arguments into one of three outcomes: options for a start, a command on the library,
 * or a text with an exit status. parse_command_line() walks the arguments from the left, looks
 * options up in kOptions, and either gathers them or returns at once. usage_text() lists the same
 * table, so an option added there is both understood and shown in the help.
 */
#include "shell/app/start_options.h"

#include <algorithm>
#include <array>

#include "shell/app/app_config.h"
#include "shell/app/autostart.h"

namespace corvella {

namespace {

enum class OptionKind { action, hidden, help, version };

struct Option {
  std::string_view name;
  OptionKind kind;
  StartAction action;  // for OptionKind::action
  std::string_view help;
};

// Rows appear in the help in this order. The hidden, version and help rows carry an action only to
// fill the field; the parser reads it for the `action` kind alone.
constexpr std::array kOptions{
    Option{"--toggle-panel", OptionKind::action, StartAction::toggle_panel,
           "open or close the quick-search panel (bind it to a desktop shortcut)"},
    Option{"--show-library", OptionKind::action, StartAction::show_library, "show the library window"},
    Option{"--new-prompt", OptionKind::action, StartAction::new_prompt, "show the library with a new prompt"},
    Option{kHiddenArgument, OptionKind::hidden, StartAction::show_library, "start with no window (launch at login)"},
    Option{"--quit", OptionKind::action, StartAction::quit, "quit the running Corvella"},
    Option{"--reload", OptionKind::action, StartAction::reload,
           "make the running Corvella list the library again (the commands send it)"},
    Option{"--version", OptionKind::version, StartAction::quit, "print the version and exit"},
    Option{"--help", OptionKind::help, StartAction::quit, "print this help and exit"},
};

PrintAndExit usage_error(const std::string& problem) {
  return {std::string(config::kProductName) + ": " + problem + "\n" + usage_text(), true, kUsageStatus};
}

}  // namespace

bool StartOptions::asks(StartAction action) const {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

std::string usage_text() {
  std::string text = "Usage: corvella [OPTION...]\n"
                     "       corvella COMMAND [ARGUMENT...]\n\n"
                     "Starts Corvella, or hands the options to the one already running.\n\n";
  for (const Option& option : kOptions) {
    std::string line = "  " + std::string(option.name);
    // Pads the name to a column of 20, but resize() would also cut a longer one: with the two
    // leading spaces, a name may have at most 17 characters to keep a gap before its help.
    line.resize(20, ' ');
    text += line + std::string(option.help) + "\n";
  }
  return text + "\n" + cli::commands_help();
}

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  StartOptions options;
  options.arguments = arguments;
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument.front() != '-') {
      // Compares addresses, not text, to learn whether this is the first argument; a later word
      // equal to the first is still refused. So `--hidden list` fails on 'list', while a leading
      // command takes the whole argument list and ends the loop.
      if (&argument != &arguments.front()) return usage_error("unexpected argument '" + argument + "'");
      if (!cli::is_command(argument)) return usage_error("unknown command '" + argument + "'");
      auto command = cli::parse_command(arguments);
      if (auto* print = std::get_if<PrintAndExit>(&command)) return std::move(*print);
      return std::get<cli::Command>(std::move(command));
    }
    const auto* option = std::find_if(kOptions.begin(), kOptions.end(),
                                      [&](const Option& known) { return known.name == argument; });
    if (option == kOptions.end()) return usage_error("unknown option '" + argument + "'");
    // Order matters because help and version return from inside the loop: `--help --bogus` prints
    // the help with status 0, `--bogus --help` is a usage error.
    switch (option->kind) {
      case OptionKind::help:
        return PrintAndExit{usage_text(), false, 0};
      case OptionKind::version:
        return PrintAndExit{std::string(config::kProductName) + " " + std::string(config::kVersion) + "\n", false, 0};
      case OptionKind::hidden:
        options.hidden = true;
        break;
      case OptionKind::action:
        // Repeats are kept: giving `--toggle-panel` twice stores two actions.
        options.actions.push_back(option->action);
        break;
    }
  }
  return options;
}

}  // namespace corvella
