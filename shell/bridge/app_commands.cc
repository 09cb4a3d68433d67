/*
 * Binds command names to work on the platform, the autostart setting, the popover, the paste keys
 * and a waiting quit. A command with arguments declares their names and types beside its handler,
 * which then reads them from the JSON object. A failure goes back to the page as an Error, and
 * success with nothing to tell is JSON null.
 */
#include "shell/bridge/app_commands.h"

#include "shell/app/activation_commands.h"
#include "shell/panel/paste.h"
#include "shell/panel/spotlight.h"

namespace corvella {

namespace {

Command without_arguments(std::function<CommandResult()> run) {
  // Adapts a callable that takes nothing to the handler shape, dropping the JSON it is given. The
  // callable is moved into the handler, which owns it from then on.
  return Command{{}, [run = std::move(run)](const nlohmann::json&) { return run(); }};
}

}  // namespace

// The handlers capture these parameters by reference and run long after this function has
// returned, so every object passed in must outlive the table.
CommandTable make_app_commands(platform::Platform& platform, Events& events, const Autostart& autostart,
                               PopoverControl& popover, const PasteKeySettings& paste_keys, QuitFlush& quit_flush,
                               SerialWorker& paste_worker) {
  CommandTable table;
  table.add("get_autostart", without_arguments([&]() -> CommandResult { return nlohmann::json(autostart.enabled()); }));
  table.add("set_autostart", Command{{{"enabled", ArgumentType::boolean}},
                                     [&](const nlohmann::json& args) -> CommandResult {
                                       // The arguments are const JSON, where operator[] on an
                                       // absent key is undefined. The declared list must therefore
                                       // have been checked before a handler runs; a renamed
                                       // argument has to change in both places.
                                       auto changed = autostart.set(args["enabled"].get<bool>());
                                       if (!changed) return changed.error();
                                       return nlohmann::json(nullptr);
                                     }});
  table.add("hide_spotlight", without_arguments([&] { return hide_spotlight(platform); }));
  table.add("open_new_prompt", without_arguments([&] { return open_new_prompt(platform, events); }));
  table.add("open_main_window", without_arguments([&] { return open_main_window(platform); }));
  table.add("check_accessibility", without_arguments([&] { return check_accessibility(platform); }));
  table.add("paste_to_active_app", Command{{{"text", ArgumentType::string}}, [&](const nlohmann::json& args) {
                                             // The text is handed on as a reference into the
                                             // arguments, without a copy at this point. The
                                             // paste-key file is asked for at each paste, not once
                                             // when the table is built.
                                             return paste_to_active_app(platform, paste_worker,
                                                                        args["text"].get_ref<const std::string&>(),
                                                                        paste_keys.file());
                                           }});
  table.add("notify_popover_hidden", without_arguments([&]() -> CommandResult {
              popover.notify_hidden();
              return nlohmann::json(nullptr);
            }));
  // The settings window's list of applications with their own paste keys.
  table.add("get_paste_keys", without_arguments([&]() -> CommandResult {
              auto rules = paste_keys.read();
              if (!rules) return rules.error();
              // The page gets only the list under "applications", not the whole document. The
              // result is built before the temporary JSON goes away.
              return paste_rules_to_json(*rules)["applications"];
            }));
  table.add("add_paste_keys",
            Command{{{"window_class", ArgumentType::string}, {"paste_keys", ArgumentType::string}},
                    [&](const nlohmann::json& args) -> CommandResult {
                      const auto& name = args["paste_keys"].get_ref<const std::string&>();
                      auto keystroke = paste_keys_from_name(name);
                      // The name is turned into a keystroke before anything is stored, so an
                      // unknown name is refused with the accepted ones listed and the settings
                      // stay as they were.
                      if (!keystroke) {
                        return Error{"add_paste_keys: paste_keys must be ctrl+v, ctrl+shift+v or shift+insert, not '" +
                                     name + "'"};
                      }
                      auto added = paste_keys.add(args["window_class"].get<std::string>(), *keystroke);
                      if (!added) return added.error();
                      return nlohmann::json(nullptr);
                    }});
  table.add("remove_paste_keys", Command{{{"window_class", ArgumentType::string}},
                                         [&](const nlohmann::json& args) -> CommandResult {
                                           // A failure to remove the rule reaches the page as the
                                           // error itself; null means the call succeeded.
                                           auto removed = paste_keys.remove(args["window_class"].get<std::string>());
                                           if (!removed) return removed.error();
                                           return nlohmann::json(nullptr);
                                         }});
  // Nothing to open on X11: there is no permission to grant.
  table.add("open_accessibility_settings",
            without_arguments([]() -> CommandResult { return nlohmann::json(nullptr); }));
  // The library page has stored its edits after `flush-requested`; a quit waiting for it goes on.
  table.add(std::string(kEditsFlushedCommand), without_arguments([&]() -> CommandResult {
              quit_flush.flushed();
              return nlohmann::json(nullptr);
            }));
  return table;
}

}  // namespace corvella
