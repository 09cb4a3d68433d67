// corvella-harness [--port N]: prints "listening on http://127.0.0.1:PORT" as
// its first line, then serves until SIGTERM or SIGINT, and removes its
// temporary home on the way out.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/headless/headless_platform.h"
#include "shell/application.h"
#include "shell/diagnostics.h"
#include "tests/harness/harness_server.h"

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--port") port = std::atoi(argv[i + 1]);
  }
  // Signals are taken by one thread that asks the loop to end, so the
  // temporary home is always cleaned up.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::random_device random;
  const auto home = std::filesystem::temp_directory_path() / ("corvella-harness-" + std::to_string(random()));
  std::filesystem::create_directories(home);

  corvella::platform::HeadlessPlatform platform;
  corvella::Application app(platform, corvella::Environment{[&](std::string_view name) -> std::optional<std::string> {
                              if (name == "HOME") return home.string();
                              return std::nullopt;
                            }});
  if (auto built = app.build(); !built) {
    corvella::log_line("Failed to build the application: " + built.error().message);
    return 101;
  }
  corvella::harness::HarnessServer server(platform, app);
  auto bound = server.listen(port);
  if (!bound) {
    std::fprintf(stderr, "%s\n", bound.error().message.c_str());
    return 1;
  }
  std::thread([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    platform.post_to_main([&] { platform.quit(0); });
  }).detach();

  std::printf("listening on http://127.0.0.1:%d\n", *bound);
  std::fflush(stdout);
  int status = app.run();
  server.stop();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return status;
}
