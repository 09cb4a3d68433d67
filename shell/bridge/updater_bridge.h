// The updater and process services behind `updater.check`,
// `updater.download_and_install` and `process.restart`. Network and disk work
// runs on one worker thread; answers and progress events come back on the main
// thread through post_to_main.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/serial_worker.h"
#include "platform/platform.h"
#include "shell/bridge/command_result.h"
#include "shell/bridge/events.h"
#include "updater/updater.h"

namespace corvella {

// Progress of a download, to the page that asked for it:
// {"event": "Started", "data": {"contentLength": n | null}} | {"event": "Progress",
// "data": {"chunkLength": n}} | {"event": "Finished", "data": {}}.
inline constexpr std::string_view kUpdateProgressEvent = "update-progress";

class UpdaterBridge {
 public:
  using Reply = std::function<void(CommandResult)>;

  // `restart` asks the shell to end the loop for a restart (never refused).
  UpdaterBridge(platform::Platform& platform, Events& events, updater::UpdaterConfig config,
                std::function<void()> restart);
  ~UpdaterBridge();
  UpdaterBridge(const UpdaterBridge&) = delete;
  UpdaterBridge& operator=(const UpdaterBridge&) = delete;

  // Makes a running request give up, runs what is queued (it fails fast now),
  // and joins the worker; answers still on their way are dropped. Idempotent;
  // the destructor runs it too. A call after it is answered with an error.
  void stop();

  // On the main thread; `reply` is called once, on the main thread.
  void check(Reply reply);
  // Progress events go to the page of `label`.
  void download_and_install(const std::string& label, Reply reply);
  // Asks the shell to end the loop for a restart.
  void restart();

  const updater::UpdaterConfig& config() const { return updater_.config(); }

 private:
  // Queues the task; false when the worker has stopped.
  [[nodiscard]] bool run_on_worker(std::function<void()> task);
  // Undoes or cleans up after an install that the process did not live to finish.
  void recover_interrupted_install();
  // Posts to the main thread; dropped when this object is gone by then.
  void post(std::function<void()> task);

  platform::Platform& platform_;
  Events& events_;
  updater::Updater updater_;
  std::function<void()> restart_;
  // Main thread only: the release the last check found, the handle the page installs.
  std::optional<updater::Release> found_;
  bool installing_ = false;
  // Ends before the worker is stopped: nothing it answers runs after that.
  Lifetime lifetime_;
  // Last: it stops first, while everything its tasks use is still there.
  SerialWorker worker_;
};

// The updater's built-in configuration for the running executable, under
// the platform's release key.
updater::UpdaterConfig builtin_updater_config(const std::filesystem::path& executable, std::string release_key);

}  // namespace corvella
