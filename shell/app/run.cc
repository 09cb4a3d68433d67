#include "shell/app/run.h"

#include <memory>
#include <optional>

#include "shell/app/app_config.h"
#include "shell/app/application.h"
#include "shell/app/diagnostics.h"
#include "shell/app/single_instance.h"
#include "shell/app/startup_problem.h"

namespace corvella {

namespace {

// Asks until the user picks something other than opening the folder, which
// leaves the question open.
platform::StartupChoice ask_until_decided(platform::Platform& platform, const platform::StartupProblem& problem,
                                          const std::optional<std::filesystem::path>& folder) {
  while (true) {
    const platform::StartupChoice choice = platform.ask_startup_problem(problem);
    if (choice != platform::StartupChoice::open_folder || !folder) return choice;
    if (auto opened = platform.open_url(file_uri(*folder)); !opened) {
      log_warning("cannot open the folder: " + opened.error().message);
    }
  }
}

// Tells why the library could not be used and sets it aside when the user
// asks for a new one. Answers whether a new library may be started.
bool offer_new_library(platform::Platform& platform, std::unique_ptr<Application>& app, const Error& error) {
  const std::optional<store::OpenFailure> failure = app->library_failure();
  const auto& folder = app->configuration_folder();
  const platform::StartupProblem problem = describe_build_failure(failure, error, folder);
  if (ask_until_decided(platform, problem, folder) != platform::StartupChoice::new_library || !failure) return false;
  app.reset();  // nothing may hold the file while it is renamed
  auto aside = set_library_aside(failure->file, std::chrono::system_clock::now());
  if (!aside) {
    log_line("Failed to set the library aside: " + aside.error().message);
    (void)platform.ask_startup_problem({"Corvella cannot start", "Corvella could not set the library aside.",
                                        "Nothing was changed.\n\nDetails: " + aside.error().message,
                                        {platform::StartupChoice::quit}});
    return false;
  }
  log_line("Set the library aside as " + aside->string() + "; starting with a new one");
  return true;
}

}  // namespace

int run_application(platform::Platform& platform, const Environment& env, const StartOptions& options) {
  // Before the library is opened: a second start only hands its command line over.
  if (auto handed = hand_over_to_running_instance(platform, env, options)) return *handed;
  std::optional<std::filesystem::path> restart;
  int status = 0;
  bool display_open = false;
  // A failed build is told in a dialog; "start with a new library" builds again.
  while (true) {
    auto app = std::make_unique<Application>(platform, env, options);
    auto built = app->build();
    if (!display_open) {
      if (auto display = platform.open_display(); !display) {
        // No desktop to show a dialog on: the one line is all there is.
        log_line("Failed to build the application: " + (built ? display : built).error().message);
        return config::kStartupFailureStatus;
      }
      display_open = true;
    }
    if (!built) {
      log_line("Failed to build the application: " + built.error().message);
      if (!offer_new_library(platform, app, built.error())) return config::kStartupFailureStatus;
      continue;
    }
    status = app->run();
    // The loop has ended: no worker may outlive what it uses. Stopped here,
    // in their stated order, before anything else is torn down.
    app->stop_workers();
    if (app->restart_requested()) restart = app->executable();
    // Damage the start's check found once the loop ran (the database worker
    // has drained, so its answer is in). This platform has made windows, so
    // a new library starts in a new process.
    if (const auto failure = app->library_failure()) {
      const std::filesystem::path program = platform.current_executable();
      if (!offer_new_library(platform, app, Error{failure->message})) return config::kStartupFailureStatus;
      restart = program;
    }
    break;
  }
  // The application is torn down (workers joined, database closed) before the exec.
  if (restart) log_line("Failed to restart: " + platform.restart_into(*restart).message);
  return status;
}

}  // namespace corvella
