/*
 * Takes a parsed command from the configuration folder to an exit status. The GNOME shortcut and
 * restore-backup commands are answered first, without opening the library here; the others get a
 * library that has been checked and migrated, a Session around it and a dispatch by command type.
 * After a successful change, a running app is told to reload. Output is flushed before that
 * message, which may take up to its time box.
 */
#include "shell/cli/cli_run.h"

#include <iostream>

#include "shell/app/app_config.h"
#include "shell/app/config_dir.h"
#include "shell/app/single_instance.h"
#include "shell/cli/cli_history.h"
#include "shell/cli/cli_portable.h"
#include "shell/cli/cli_prompts.h"
#include "shell/panel/desktop_shortcut.h"
#include "shell/panel/shortcut_control.h"
#include "shell/panel/shortcut_settings.h"
#include "store/migrations.h"
#include "store/sql_service.h"

namespace corvella::cli {

namespace {

// How long a command waits for the running app to take the news.
constexpr std::chrono::milliseconds kReloadTimeBox{2000};

// Copying counts as a change because run_copy marks the prompt as copied in the store. A new
// command that writes must be added here, or a running app's windows are not told of it.
bool changes_library(const Command& command) {
  return std::holds_alternative<AddCommand>(command) || std::holds_alternative<CopyCommand>(command) ||
         std::holds_alternative<ImportCommand>(command) || std::holds_alternative<RestoreBackupCommand>(command) ||
         std::holds_alternative<RestoreVersionCommand>(command);
}

// A running app's windows show the change now, not at their next load.
void tell_running_app(platform::Platform& platform, const Environment& env) {
  // A value here is the reason the app was not told. It is only a warning: the change is already
  // stored, so the exit status stays 0.
  if (auto why = tell_running_instance_to_reload(platform, env, kReloadTimeBox)) {
    std::cerr << "corvella: the running Corvella was not told of the change (" << *why
              << "); its windows show it when they next list the library\n";
  }
}

int run_gnome_shortcut(const GnomeShortcutCommand& command, platform::Platform& platform, const Environment& env,
                       const std::filesystem::path& folder) {
  // Removal comes before the shortcut file is read, so an unreadable file does not stand in its
  // way.
  if (command.remove) {
    if (auto removed = platform.remove_desktop_keybinding(); !removed) {
      std::cerr << "corvella: cannot remove GNOME's shortcut: " << removed.error().message << "\n";
      return kFailureStatus;
    }
    std::cout << "GNOME's shortcut for Corvella's quick search is removed\n";
    return 0;
  }
  // The file is read anew on each run, so the binding follows the shortcut chosen at that moment;
  // a failed read stops before GNOME's settings are touched.
  auto shortcut = read_shortcut_file(folder / kShortcutFile, default_shortcut());
  if (!shortcut) {
    std::cerr << "corvella: cannot read the chosen shortcut: " << shortcut.error().message << "\n";
    return kFailureStatus;
  }
  auto set = set_up_desktop_shortcut(platform, env, *shortcut);
  if (!set) {
    std::cerr << "corvella: cannot set up GNOME's shortcut: " << set.error().message << "\n";
    return kFailureStatus;
  }
  std::cout << "GNOME runs " << set->command << " on " << shortcut_label(*shortcut) << " (" << set->accelerator
            << ", kept at " << set->place << ")\n";
  return 0;
}

}  // namespace

int run_command(Session& session, const Command& command) {
  // Lock waits and statements alike end within the command's patience.
  const auto until = session.began + session.patience;
  // The deadline is counted from session.began, not from now: with a patience of 10 s and 3 s
  // spent opening the library, 7 s remain.
  session.database.begin_call({until, {session.patience, until}});
  // The if constexpr tests keep only the matching call for each alternative, which is needed
  // because the run functions take different command types. A new alternative needs its own branch
  // here; without one the lambda would end without returning a value.
  return std::visit(
      [&session](const auto& chosen) -> int {
        using Chosen = std::decay_t<decltype(chosen)>;
        if constexpr (std::is_same_v<Chosen, ListCommand>) return run_list(session, chosen);
        if constexpr (std::is_same_v<Chosen, ShowCommand>) {
          return chosen.version ? run_show_version(session, chosen) : run_show(session, chosen);
        }
        if constexpr (std::is_same_v<Chosen, AddCommand>) return run_add(session, chosen);
        if constexpr (std::is_same_v<Chosen, CopyCommand>) return run_copy(session, chosen);
        if constexpr (std::is_same_v<Chosen, ExportCommand>) return run_export(session, chosen);
        if constexpr (std::is_same_v<Chosen, ImportCommand>) return run_import(session, chosen);
        if constexpr (std::is_same_v<Chosen, RestoreBackupCommand>) return run_restore_backup(session, chosen);
        if constexpr (std::is_same_v<Chosen, HistoryCommand>) return run_history(session, chosen);
        if constexpr (std::is_same_v<Chosen, RestoreVersionCommand>) return run_restore_version(session, chosen);
        // Needs no library: run_command_line answers it before opening one.
        if constexpr (std::is_same_v<Chosen, GnomeShortcutCommand>) return kFailureStatus;
      },
      command);
}

int run_command_line(const Command& command, platform::Platform& platform, const Environment& env) {
  // The promise of 10 s counts the opening of the library too.
  const auto began = std::chrono::steady_clock::now();
  // Stands in for Session::fail, with the same prefix and status, while there is no Session yet.
  auto fail = [](const std::string& message) {
    std::cerr << "corvella: " << message << "\n";
    return kFailureStatus;
  };
  auto folder = configuration_directory(platform, env);
  if (!folder) return fail(folder.error().message);
  if (const auto* gnome = std::get_if<GnomeShortcutCommand>(&command)) {
    const int status = run_gnome_shortcut(*gnome, platform, env, *folder);
    std::cout.flush();
    return status;
  }
  // Restoring is the way out of a damaged library, so it opens none first.
  if (const auto* restore = std::get_if<RestoreBackupCommand>(&command)) {
    // The folder overload is used, which takes paths and streams instead of a Session.
    const int status = run_restore_backup(*folder, *folder / "backups", *restore, std::cout, std::cerr);
    std::cout.flush();
    // Without a choice the command only lists the backups, so there is nothing to tell the app.
    if (status == 0 && restore->choice) tell_running_app(platform, env);
    return status;
  }
  // The same checks and migrations as a start, so a command never meets a
  // library older than it knows.
  const store::OpenedLibrary opened = store::open_library(*folder, config::kDatabaseUrl, store::migration_list());
  // Nothing is run on a library that failed its checks or migrations; the reason is printed and
  // the failure status returned.
  if (opened.failure) return fail("cannot open the library: " + opened.failure->message);
  auto database = store::Database::open(opened.file);
  if (!database) return fail("cannot open the library " + opened.file.string() + ": " + database.error().message);
  // The Session refers to the database and the streams rather than owning them, so the database
  // must outlive it, as this local does. The values follow the order of the struct's fields.
  Session session{*database,
                  store::PromptStore(*database),
                  opened.file.parent_path() / "backups",
                  std::cin,
                  std::cout,
                  std::cerr,
                  [&platform](const auto& make_text) { return platform.keep_clipboard_text(make_text); },
                  kLockPatience,
                  began};
  const int status = run_command(session, command);
  // Flushed first, so the user sees the result before any wait for the running app.
  std::cout.flush();
  if (status == 0 && changes_library(command)) tell_running_app(platform, env);
  return status;
}

}  // namespace corvella::cli
