// The application object that run() builds: its services, its state, its
// workers and the hooks it gives the platform. It lives inside run(); the
// platform outlives it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "common/result.h"
#include "common/serial_worker.h"
#include "platform/platform.h"
#include "shell/app/autostart.h"
#include "common/environment.h"
#include "shell/app/exit_rule.h"
#include "shell/app/quit_flush.h"
#include "shell/app/repeat_limiter.h"
#include "shell/app/service_registry.h"
#include "shell/app/start_options.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/routes.h"
#include "shell/bridge/events.h"
#include "shell/bridge/placeholder_filler.h"
#include "shell/bridge/updater_bridge.h"
#include "shell/panel/clipboard_restore.h"
#include "shell/panel/clipboard_settings.h"
#include "shell/panel/paste_keys_settings.h"
#include "shell/panel/shortcut_control.h"
#include "shell/tray/tray_presence.h"
#include "shell/tray/popover.h"
#include "store/sql_service.h"

namespace corvella {

namespace store {
class DbWorker;
}

class DailyBackup;

class Application {
 public:
  Application(platform::Platform& platform, Environment env, StartOptions options = {});
  // Stops every worker (stop_workers()) before anything they use is destroyed.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Registers the eight services in their fixed order and initialises them;
  // the SQL service migrates the database here, before any window exists.
  [[nodiscard]] Status build();

  // Runs the event loop until an exit request is granted; answers its status.
  int run();

  // Stops the workers in a fixed order: the updater (its download is
  // cancelled), the paste sequence, the placeholders' fills, then the
  // database (its queue drains, so
  // every write a page sent is committed). Each finishes or drops what it
  // was doing; answers still on their way to the main thread are dropped
  // when they arrive. Idempotent; the destructor runs it first.
  void stop_workers();
  // Where the updater looks for releases, instead of the built-in server
  // (tests serve their own); before build().
  void use_updater_config(updater::UpdaterConfig config) { updater_config_ = std::move(config); }

  // The exit-request rule: refused unless a quit command set FORCE_QUIT, or
  // the request is a restart. Answers whether the loop was asked to end.
  bool request_exit(int status, ExitKind kind);
  // What both quit items run: a database call that hangs is stopped, the
  // pages store their edits (time-boxed), then FORCE_QUIT is set and the loop
  // ends with this status.
  void quit(int status);
  // Set once the loop was asked to end for a restart after an update.
  bool restart_requested() const { return restart_requested_; }
  const std::filesystem::path& executable() const { return executable_; }
  UpdaterBridge* updater() const { return updater_.get(); }

  const ServiceRegistry& services() const { return services_; }
  const std::filesystem::path& database_file() const { return database_file_; }
  // What kept the library from opening: build() failed on it, or the
  // integrity check that build() left to the database worker found damage
  // (then the loop ends and run() returns kStartupFailureStatus).
  std::optional<store::OpenFailure> library_failure() const;
  // The configuration folder, once build() has found it.
  const std::optional<std::filesystem::path>& configuration_folder() const { return configuration_folder_; }
  store::DbWorker* database() const { return database_.get(); }
  platform::Platform& platform() const { return platform_; }
  Events& events() { return events_; }
  const RouteTable& routes() const { return routes_; }
  const Autostart& autostart() const { return autostart_; }
  const PasteKeySettings& paste_keys() const { return paste_keys_; }
  const ShortcutControl& shortcut() const { return shortcut_; }
  const SerialWorker& paste_worker() const { return paste_worker_; }
  const ClipboardRestore& clipboard_restore() const { return *clipboard_restore_; }
  const PlaceholderFiller& placeholders() const { return placeholders_; }
  // What the global shortcut's press runs.
  void toggle_spotlight();
  // Performs a command line's actions in order: this start's own once set-up
  // is done, or a second start's (handed_over), where no action at all
  // shows the library window and --hidden alone shows nothing.
  void perform(const StartOptions& options, bool handed_over);
  // The hooks run() hands the platform (tests drive them directly).
  platform::PlatformHooks hooks();

 private:
  void register_services();
  [[nodiscard]] Status start_sql_service();
  void on_ready();
  void on_command_line(const std::vector<std::string>& arguments);
  // The library window with a new prompt; the page is told once it can hear.
  void start_new_prompt();
  // The library was found damaged after the start: the windows go and the
  // loop ends, so that run_application asks what to do.
  void library_damaged();

  platform::Platform& platform_;
  Environment env_;
  StartOptions options_;
  ServiceRegistry services_;
  std::filesystem::path database_file_;
  std::optional<store::OpenFailure> library_failure_;
  std::optional<std::filesystem::path> configuration_folder_;
  // The workers. Declared early so members that use them are destroyed first,
  // but they are stopped explicitly in ~Application, before anything else goes.
  std::unique_ptr<store::DbWorker> database_;
  std::unique_ptr<DailyBackup> daily_backup_;
  SerialWorker paste_worker_;
  PlaceholderFiller placeholders_;
  Events events_;
  Autostart autostart_;
  PopoverControl popover_;
  SpotlightControl spotlight_;
  PasteKeySettings paste_keys_;
  ClipboardSettings clipboard_settings_;
  // Shared with the paste worker's tasks, which hold it weakly.
  std::shared_ptr<ClipboardRestore> clipboard_restore_;
  ShortcutControl shortcut_;
  TrayPresence tray_presence_;
  QuitFlush quit_flush_;
  RouteTable routes_;
  std::filesystem::path executable_;
  bool restart_requested_ = false;
  // The shortcut could not be grabbed at start: the settings window comes
  // forward the first time the library window has the focus.
  bool shortcut_notice_pending_ = false;
  // The library page has sent its first message, so it hears events.
  bool library_page_ready_ = false;
  bool new_prompt_waiting_ = false;
  bool library_damaged_ = false;
  // "Ignoring a handed-over command line", limited: any client may send them.
  RepeatLimiter ignored_hand_overs_;
  std::optional<updater::UpdaterConfig> updater_config_;
  std::unique_ptr<UpdaterBridge> updater_;
  std::unique_ptr<Bridge> bridge_;
  // Last, so it ends first: answers posted to the main thread for this
  // object are dropped once it is going.
  Lifetime lifetime_;
};

}  // namespace corvella
