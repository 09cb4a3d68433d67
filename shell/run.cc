/*
 * Builds the application, opens the display, runs the loop and, when asked, restarts into the
 * executable. A failed build skips the display and the loop and returns the start-up failure
 * status.
 */
#include "shell/run.h"

#include <optional>

#include "shell/app_config.h"
#include "shell/application.h"
#include "shell/diagnostics.h"
#include "updater/updater.h"

namespace corvella {

int run_application(platform::Platform& platform, const Environment& env, const StartOptions& options) {
  for (const auto& argument : options.unknown) log_line("Ignoring the unknown command-line argument '" + argument + "'");
  std::optional<std::filesystem::path> restart;
  int status = 0;
  {
    Application app(platform, env, options);
    auto built = app.build();
    if (built) built = platform.open_display();
    if (!built) {
      log_line("Failed to build the application: " + built.error().message);
      return config::kStartupFailureStatus;
    }
    status = app.run();
    // Kept outside the block because app is gone by the time the restart needs the path.
    if (app.restart_requested()) restart = app.executable();
  }
  // The application is torn down (workers joined, database closed) before the exec.
  if (restart) log_line("Failed to restart: " + updater::restart_into(*restart).message);
  return status;
}

}  // namespace corvella
