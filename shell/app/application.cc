#include "shell/app/application.h"

#include <utility>

#include "shell/app/activation_commands.h"
#include "shell/app/app_config.h"
#include "shell/app/autostart.h"
#include "shell/app/close_rule.h"
#include "shell/app/config_dir.h"
#include "shell/app/diagnostics.h"
#include "shell/app/force_quit.h"
#include "shell/app/setup.h"
#include "shell/app/single_instance.h"
#include "shell/app/startup_problem.h"
#include "shell/app/windows.h"
#include "shell/bridge/all_routes.h"
#include "shell/panel/shortcut_settings.h"
#include "shell/panel/spotlight.h"
#include "shell/tray/menus.h"
#include "store/db_worker.h"
#include "shell/app/daily_backup.h"
#include "store/migrations.h"
#include "store/sql_service.h"

namespace corvella {

namespace {

// A quit ends within two seconds even when the pages do not answer and a
// database call hangs: the flush's time box, then the stopped call's grace.
static_assert(kFlushTimeBox + store::kQuitGrace <= std::chrono::milliseconds(1900));

PasteKeySettings paste_key_settings(const platform::Platform& platform, const Environment& env) {
  auto folder = configuration_directory(platform, env);
  return folder ? PasteKeySettings(*folder / kPasteKeysFile) : PasteKeySettings();
}

ClipboardSettings clipboard_settings(const platform::Platform& platform, const Environment& env) {
  auto folder = configuration_directory(platform, env);
  return folder ? ClipboardSettings(*folder / kClipboardSettingsFile) : ClipboardSettings();
}

std::filesystem::path notices_file(const platform::Platform& platform, const Environment& env) {
  auto folder = configuration_directory(platform, env);
  return folder ? *folder / kNoticesFile : std::filesystem::path();
}

std::filesystem::path shortcut_file(const platform::Platform& platform, const Environment& env) {
  auto folder = configuration_directory(platform, env);
  return folder ? *folder / kShortcutFile : std::filesystem::path();
}

}  // namespace

Application::Application(platform::Platform& platform, Environment env, StartOptions options)
    : platform_(platform),
      env_(std::move(env)),
      options_(options),
      paste_worker_("paste", [&platform](std::function<void()> task) { platform.post_to_main(std::move(task)); }),
      placeholders_(platform),
      events_(platform),
      popover_(platform),
      spotlight_(platform, events_),
      paste_keys_(paste_key_settings(platform, env_)),
      clipboard_settings_(clipboard_settings(platform, env_)),
      clipboard_restore_(std::make_shared<ClipboardRestore>(
          platform, [&platform](std::chrono::milliseconds delay, std::function<void()> task) {
            platform.post_to_main_after(delay, std::move(task));
          })),
      shortcut_(platform, shortcut_file(platform, env_), env_),
      tray_presence_(platform, events_, notices_file(platform, env_)),
      quit_flush_(platform, events_),
      routes_(make_route_table(
          {platform, events_, autostart_, popover_, paste_keys_, shortcut_, quit_flush_, paste_worker_, placeholders_,
           clipboard_restore_, clipboard_settings_, tray_presence_,
           [this](const std::string& id) { handle_tray_menu(platform_, id, [this](int status) { quit(status); }); }})),
      ignored_hand_overs_("Ignoring a handed-over command line that asks for no action",
                          "Ignored handed-over command lines that ask for no action", kIgnoredHandOverLines,
                          kIgnoredHandOverInterval) {}

Application::~Application() {
  lifetime_.end();
  // The workers' tasks use the bridge's and the updater's members, the events
  // and the platform: no thread may run once the first of them goes.
  stop_workers();
}

std::optional<store::OpenFailure> Application::library_failure() const {
  if (library_failure_) return library_failure_;
  if (!database_) return std::nullopt;
  if (auto damage = database_->damage()) return store::integrity_failure(database_file_, *damage);
  return std::nullopt;
}

void Application::stop_workers() {
  // The updater first: cancelled, a download ends at once instead of holding
  // the quit for its length, and nothing else waits for it.
  if (updater_) updater_->stop();
  // The paste next: its steps are short and bounded, and it drives the
  // desktop, so it must end while the platform is still there.
  paste_worker_.stop();
  // Fills are bounded (the body limit caps them) and touch nothing else.
  placeholders_.stop();
  // The database last and in full: it drains its queue, so every write a page
  // sent is committed before the library is closed. Nothing queues onto it
  // from the other workers, so nothing can arrive behind the drain.
  if (database_) database_->stop();
}

void Application::register_services() {
  // Services whose work belongs to other parts of the shell initialise as
  // nothing; they are registered so the order stays fixed.
  services_.add("opener", {});
  services_.add("sql", [this] { return start_sql_service(); });
  services_.add("clipboard", {});
  services_.add("updater", [this]() -> Status {
    // The path at start names the install unit and, after an update, the new program.
    executable_ = platform_.current_executable();
    auto config = updater_config_ ? *updater_config_ : builtin_updater_config(executable_, platform_.release_key());
    updater_ = std::make_unique<UpdaterBridge>(platform_, events_, std::move(config), [this] {
      if (request_exit(0, ExitKind::restart)) restart_requested_ = true;
    });
    return {};
  });
  services_.add("process", {});
  services_.add("autostart", [this]() -> Status {
    // The program path is taken once; without a home the commands say why.
    autostart_ = Autostart(platform_.login_item(
        env_, {std::string(config::kProductName), platform_.current_executable(), std::string(kHiddenArgument)}));
    return {};
  });
  services_.add("shell-open", {});
  services_.add("global-shortcut", {});
}

Status Application::build() {
  register_services();
  if (auto built = services_.initialise_all(); !built) return built;
  bridge_ = std::make_unique<Bridge>(platform_, routes_, database_.get(), updater_.get());
  return {};
}

Status Application::start_sql_service() {
  auto folder = configuration_directory(platform_, env_);
  if (!folder) return folder.error();
  configuration_folder_ = *folder;
  store::OpenedLibrary opened = store::open_library(*folder, config::kDatabaseUrl, store::migration_list(),
                                                    store::IntegrityCheck::by_caller_unless_migrating);
  if (opened.failure) {
    library_failure_ = opened.failure;
    return Error{opened.failure->message};
  }
  database_file_ = opened.file;
  auto worker = store::DbWorker::start(database_file_);
  if (!worker) return worker.error();
  database_ = std::move(*worker);
  if (!opened.checked) {
    // The worker's first job, beside GTK's and WebKit's start; every page call
    // queues behind it.
    database_->check_integrity_first([this, alive = lifetime_.token()](const Status& checked) {
      if (checked) return;
      log_line("Failed to check the library: " + checked.error().message);
      platform_.post_to_main([this, alive] {
        if (alive.alive()) library_damaged();
      });
    });
  }
  daily_backup_ = std::make_unique<DailyBackup>(*database_, database_file_.parent_path() / "backups");
  return {};
}

void Application::on_ready() {
  // The check's answer can come before the platform is ready: nothing to show then.
  if (library_damaged_) return;
  // A start at login is the day's first use.
  if (daily_backup_) daily_backup_->maybe_run();
  // Started hidden, the first thing anyone can open is the panel.
  create_windows(platform_, options_.hidden ? kSpotlightWindow : kMainWindow);
  SetupHandlers handlers;
  handlers.on_shortcut = [this](platform::KeyState state) { handle_shortcut(state, [this] { toggle_spotlight(); }); };
  auto request_quit = [this](int status) { quit(status); };
  handlers.on_app_menu = [this, request_quit](const std::string& id) { handle_app_menu(platform_, id, request_quit); };
  handlers.on_tray_menu = [this, request_quit](const std::string& id) {
    handle_tray_menu(platform_, id, request_quit);
  };
  handlers.on_tray_event = [this](const platform::TrayEvent& event) { popover_.handle_tray_event(event); };
  handlers.on_tray_shown = [this](bool shown) { tray_presence_.changed(shown); };
  // Started at login with no tray, nothing else would say Corvella runs.
  if (options_.hidden) {
    tray_presence_.expect_login_notice([this] { return login_notice_text(shortcut_label(shortcut_.shortcut())); });
  }
  if (auto setup = run_setup(platform_, shortcut_, handlers, options_.hidden); !setup) {
    log_line("Failed to setup app: " + setup.error().message);
    // Started from the desktop, the user would otherwise see nothing at all.
    (void)platform_.ask_startup_problem(describe_setup_failure(setup.error()));
    // A failed set-up ends the process whatever FORCE_QUIT says.
    platform_.quit(config::kStartupFailureStatus);
    return;
  }
  shortcut_notice_pending_ = !shortcut_.grabbed() && !options_.hidden;
  perform(options_, false);
}

void Application::on_command_line(const std::vector<std::string>& arguments) {
  CommandLine parsed = parse_command_line(arguments);
  if (auto* options = std::get_if<StartOptions>(&parsed)) {
    perform(*options, true);
    return;
  }
  // The second start answers --help, --version and mistakes itself.
  if (auto line = ignored_hand_overs_.occurred()) log_line(*line);
}

void Application::perform(const StartOptions& options, bool handed_over) {
  if (handed_over && options.actions.empty() && !options.hidden) {
    (void)open_main_window(platform_);
    return;
  }
  for (StartAction action : options.actions) {
    switch (action) {
      case StartAction::toggle_panel:
        toggle_spotlight();
        break;
      case StartAction::show_library:
        (void)open_main_window(platform_);
        break;
      case StartAction::new_prompt:
        start_new_prompt();
        break;
      case StartAction::quit:
        quit(0);
        break;
      case StartAction::reload:
        log_line("The library changed outside Corvella; its windows list it again");
        events_.emit(kLibraryChangedEvent, nullptr);
        break;
    }
  }
}

void Application::library_damaged() {
  library_damaged_ = true;
  // Destroyed, not hidden: a window waiting for its first paint would show itself.
  destroy_windows(platform_);
  // Nothing to store: the worker refuses every write to a damaged file.
  set_force_quit();
  (void)request_exit(config::kStartupFailureStatus, ExitKind::exit);
}

void Application::start_new_prompt() {
  if (library_page_ready_) {
    (void)open_new_prompt(platform_, events_);
    return;
  }
  (void)open_main_window(platform_);
  new_prompt_waiting_ = true;
}

platform::PlatformHooks Application::hooks() {
  platform::PlatformHooks hooks;
  hooks.on_ready = [this] { on_ready(); };
  hooks.on_close_requested = [this](const std::string& label) {
    events_.emit_to(label, kCloseRequestedEvent, nullptr);
    return handle_close_request(platform_, label);
  };
  hooks.on_focus_changed = [this](const std::string& label, bool focused) {
    if (label == kSpotlightWindow) spotlight_.focus_changed(focused);
    if (label == kPopoverWindow) popover_.focus_changed(focused);
    // The library in use: a good moment for the day's backup (the panel's
    // list must never wait behind one).
    if (label == kMainWindow && focused && daily_backup_) daily_backup_->maybe_run();
    if (label == kMainWindow && focused && shortcut_notice_pending_) {
      shortcut_notice_pending_ = false;
      bring_forward(platform_, kSettingsWindow);
    }
    events_.emit_to(label, kFocusChangedEvent, focused);
  };
  hooks.on_page_message = [this](const std::string& label, const std::string& message) {
    if (bridge_) bridge_->handle_message(label, message);
    if (label == kMainWindow && !std::exchange(library_page_ready_, true) &&
        std::exchange(new_prompt_waiting_, false)) {
      (void)open_new_prompt(platform_, events_);
    }
  };
  hooks.on_diagnostic = [](const std::string& line) { log_line(line); };
  hooks.on_command_line = [this](const std::vector<std::string>& arguments) { on_command_line(arguments); };
  // The same path as the tray's Quit: the pages store their edits first.
  hooks.on_end_requested = [this] { quit(0); };
  return hooks;
}

void Application::toggle_spotlight() { spotlight_.toggle(); }

int Application::run() {
  const int status = platform_.run(hooks());
  if (auto line = ignored_hand_overs_.untold()) log_line(*line);
  return status;
}

void Application::quit(int status) {
  // A call that hangs in the library must not hold the pages' last writes, nor the quit.
  if (database_) database_->begin_quit();
  // Within the quit's time box: the user's content is offered again before
  // the pages' flush, so a clipboard manager can take it over at the exit.
  clipboard_restore_->restore_now("Corvella is quitting");
  quit_flush_.begin([this, status] {
    set_force_quit();
    (void)request_exit(status, ExitKind::exit);
  });
}

bool Application::request_exit(int status, ExitKind kind) {
  if (!exit_request_allowed(kind)) return false;
  platform_.quit(status);
  return true;
}

}  // namespace corvella
