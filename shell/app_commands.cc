/*
 * Builds a command table in which the window commands act on the platform and the rest answer a
 * fixed error or null. Both helpers wrap their work in the handler shape the table expects, which
 * takes the JSON arguments and gives a CommandResult.
 */
#include "shell/app_commands.h"

#include "shell/activation_commands.h"
#include "shell/windows.h"

namespace corvella {

namespace {

Command without_arguments(std::function<CommandResult()> run) {
  return Command{{}, [run = std::move(run)](const nlohmann::json&) { return run(); }};
}

// Commands whose native side is not in this build answer this, so a page
// sees a clear rejection rather than a made-up answer.
Command not_available(std::string name, std::vector<ArgumentSpec> arguments = {}) {
  // The handler keeps its own copy of the name, because it runs after this function's parameter is
  // gone.
  return Command{std::move(arguments), [name](const nlohmann::json&) -> CommandResult {
                   return Error{name + " is not available in this build of Corvella"};
                 }};
}

}  // namespace

CommandTable make_app_commands(platform::Platform& platform, Events& events) {
  CommandTable table;
  table.add("get_autostart", not_available("get_autostart"));
  table.add("set_autostart", not_available("set_autostart", {{"enabled", ArgumentType::boolean}}));
  table.add("hide_spotlight", without_arguments([&platform]() -> CommandResult {
              // A missing window counts as already hidden and a failed hide is discarded, so the
              // page gets null either way.
              if (platform.has_window(kSpotlightWindow)) (void)platform.hide_window(kSpotlightWindow);
              return nlohmann::json(nullptr);
            }));
  // The handlers hold references, so the platform and the events must outlive the table.
  table.add("open_new_prompt", without_arguments([&] { return open_new_prompt(platform, events); }));
  table.add("open_main_window", without_arguments([&] { return open_main_window(platform); }));
  table.add("check_accessibility", not_available("check_accessibility"));
  table.add("paste_to_active_app", not_available("paste_to_active_app", {{"text", ArgumentType::string}}));
  table.add("notify_popover_hidden",
            without_arguments([]() -> CommandResult { return nlohmann::json(nullptr); }));
  table.add("open_accessibility_settings", not_available("open_accessibility_settings"));
  return table;
}

}  // namespace corvella
