#include "shell/bridge/app_routes.h"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "placeholders/template.h"
#include "shell/app/activation_commands.h"
#include "shell/app/app_config.h"
#include "shell/panel/paste.h"
#include "shell/panel/shortcut_settings.h"
#include "shell/panel/spotlight.h"
#include "shell/tray/menus.h"

namespace corvella {

namespace {

struct Enabled {
  bool enabled;
};
struct PasteText {
  std::string text;
  std::optional<std::int64_t> cursor_from_end;
};
struct WindowClass {
  std::string window_class;
};
struct PasteKeysRule {
  std::string window_class;
  platform::PasteKeystroke keys;
};

struct ShortcutName {
  platform::Shortcut shortcut;
};

Result<ShortcutName> read_shortcut_name(const ArgumentReader& args) {
  auto name = read_into<std::string>(args.text("shortcut"));
  if (!name) return name.error();
  auto shortcut = parse_shortcut(*name);
  if (!shortcut) return args.refuse(shortcut.error().message);
  return ShortcutName{*shortcut};
}

Result<Enabled> read_enabled(const ArgumentReader& args) { return read_into<Enabled>(args.boolean("enabled")); }

// The library's own menu, where no tray shows the icon: the tray menu's items by their names.
struct MenuItem {
  std::string tray_item;
};

Result<MenuItem> read_menu_item(const ArgumentReader& args) {
  auto item = read_into<std::string>(args.text("item"));
  if (!item) return item.error();
  if (*item == "settings") return MenuItem{std::string(kTraySettingsItem)};
  if (*item == "quit") return MenuItem{std::string(kTrayQuitItem)};
  return args.refuse("item must be \"settings\" or \"quit\", not \"" + *item + "\"");
}
Result<PasteText> read_paste_text(const ArgumentReader& args) {
  auto read = read_into<PasteText>(args.text("text"), args.optional_integer("cursor_from_end"));
  if (!read) return read;
  // The caret may go back to the start of the pasted text, never into what was there before.
  if (read->cursor_from_end && (*read->cursor_from_end < 0 ||
                                static_cast<std::uint64_t>(*read->cursor_from_end) >
                                    placeholders::count_characters(read->text))) {
    return args.refuse("cursor_from_end must be between 0 and the number of characters in text");
  }
  return read;
}
Result<WindowClass> read_window_class(const ArgumentReader& args) {
  return read_into<WindowClass>(args.text("window_class"));
}

Result<PasteKeysRule> read_paste_keys_rule(const ArgumentReader& args) {
  auto read = read_into<std::pair<std::string, std::string>>(args.text("window_class"), args.text("paste_keys"));
  if (!read) return read.error();
  auto& [window_class, name] = *read;
  auto keys = paste_keys_from_name(name);
  if (!keys) return args.refuse("paste_keys must be ctrl+v, ctrl+shift+v or shift+insert, not '" + name + "'");
  return PasteKeysRule{std::move(window_class), *keys};
}

// A command without arguments that does not care which window called it.
template <typename Run>
Route command(std::string_view name, Run run) {
  return route<Executor::main_thread>(name, no_arguments, [run](NoArguments, const std::string&) -> CommandResult {
    if constexpr (std::is_void_v<decltype(run())>) {
      run();
      return nlohmann::json(nullptr);
    } else {
      return run();
    }
  });
}

// A command with arguments that does not care which window called it.
template <typename Read, typename Run>
Route command(std::string_view name, Read read, Run run) {
  return route<Executor::main_thread>(
      name, read, [run](const auto& args, const std::string&) -> CommandResult { return run(args); });
}

}  // namespace

std::vector<Route> app_routes(const AppServices& services) {
  platform::Platform& platform = services.platform;
  Events& events = services.events;
  const Autostart& autostart = services.autostart;
  PopoverControl& popover = services.popover;
  const PasteKeySettings& paste_keys = services.paste_keys;
  ShortcutControl& shortcut = services.shortcut;
  QuitFlush& quit_flush = services.quit_flush;
  SerialWorker& paste_worker = services.paste_worker;
  return {
      command("get_autostart", [&autostart]() -> CommandResult { return nlohmann::json(autostart.enabled()); }),
      command("set_autostart", read_enabled,
              [&autostart](const Enabled& args) { return null_or_error(autostart.set(args.enabled)); }),
      command("hide_spotlight", [&platform] { return hide_spotlight(platform); }),
      command("open_new_prompt", [&platform, &events] { return open_new_prompt(platform, events); }),
      command("open_main_window", [&platform] { return open_main_window(platform); }),
      command("check_accessibility", [&platform] { return check_accessibility(platform); }),
      // Nothing to open on X11: there is no permission to grant.
      command("open_accessibility_settings", [] {}),
      // Answered once the text is on the clipboard: saving what was there takes a moment.
      route<Executor::main_later>(
          "paste_to_active_app", read_paste_text,
          [paste = PasteServices{platform, paste_worker, services.clipboard_restore, services.clipboard_settings},
           &paste_keys](const PasteText& args, const std::string&, Reply reply) {
            const auto caret_back = static_cast<std::size_t>(args.cursor_from_end.value_or(0));
            paste_to_active_app(paste, args.text, paste_keys.file(), caret_back, std::move(reply));
          }),
      // The settings window's "Restore the clipboard after pasting".
      command("get_clipboard_restore",
              [&clipboard = services.clipboard_settings]() -> CommandResult {
                auto enabled = clipboard.restore_after_paste();
                if (!enabled) return enabled.error();
                return nlohmann::json(*enabled);
              }),
      command("set_clipboard_restore", read_enabled,
              [&clipboard = services.clipboard_settings](const Enabled& args) {
                return null_or_error(clipboard.set_restore_after_paste(args.enabled));
              }),
      command("notify_popover_hidden", [&popover] { popover.notify_hidden(); }),
      // The settings window's list of applications with their own paste keys.
      command("get_paste_keys",
              [&paste_keys]() -> CommandResult {
                auto rules = paste_keys.read();
                if (!rules) return rules.error();
                return paste_rules_to_json(*rules)["applications"];
              }),
      command("add_paste_keys", read_paste_keys_rule,
              [&paste_keys](const PasteKeysRule& rule) {
                return null_or_error(paste_keys.add(rule.window_class, rule.keys));
              }),
      command("remove_paste_keys", read_window_class,
              [&paste_keys](const WindowClass& args) { return null_or_error(paste_keys.remove(args.window_class)); }),
      // The settings window's record of the panel's global shortcut.
      command("get_shortcut", [&shortcut]() -> CommandResult { return shortcut.describe(); }),
      command("set_shortcut", read_shortcut_name,
              [&shortcut, &platform](const ShortcutName& args) -> CommandResult {
                if (auto changed = shortcut.change(args.shortcut); !changed) return changed.error();
                platform.set_tray_tooltip(shortcut.tray_tooltip(config::kProductName));
                return shortcut.describe();
              }),
      // Whether a tray shows the icon (the library's menu button stands in where none does).
      command("get_tray", [&tray = services.tray]() -> CommandResult { return tray.describe(); }),
      command("set_login_notice", read_enabled,
              [&tray = services.tray](const Enabled& args) { return null_or_error(tray.set_login_notice(args.enabled)); }),
      command("library_menu", read_menu_item,
              [run = services.tray_menu_item](const MenuItem& args) -> CommandResult {
                run(args.tray_item);
                return nlohmann::json(nullptr);
              }),
      // Settings' "Set up Super+Alt+P in GNOME" and its remove action.
      command("set_desktop_shortcut",
              [&shortcut]() -> CommandResult {
                auto described = shortcut.set_up_desktop_shortcut();
                if (!described) return described.error();
                return *described;
              }),
      command("remove_desktop_shortcut",
              [&shortcut]() -> CommandResult {
                auto described = shortcut.remove_desktop_shortcut();
                if (!described) return described.error();
                return *described;
              }),
      // The library page has stored its edits after `flush-requested`; a quit waiting for it goes on.
      command(kEditsFlushedCommand, [&quit_flush] { quit_flush.flushed(); }),
  };
}

}  // namespace corvella
