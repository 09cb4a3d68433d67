#include "shell/run.h"

#include "shell/app_config.h"
#include "shell/application.h"
#include "shell/diagnostics.h"

namespace corvella {

int run_application(platform::Platform& platform, const Environment& env) {
  Application app(platform, env);
  auto built = app.build();
  if (built) built = platform.open_display();
  if (!built) {
    log_line("Failed to build the application: " + built.error().message);
    return config::kStartupFailureStatus;
  }
  return app.run();
}

}  // namespace corvella
