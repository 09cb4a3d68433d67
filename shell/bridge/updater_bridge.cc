/*
 * Runs update checks and installs on one worker thread and brings their outcomes back to the main
 * thread. A check stores the release it found, and a later install takes that stored release, so
 * the page has to check first. `found_` and `installing_` are touched on the main thread only,
 * which is why worker tasks carry copies and post their results back instead of using the members
 * directly.
 */
#include "shell/bridge/updater_bridge.h"

#include "shell/app/app_config.h"
#include "shell/app/diagnostics.h"
#include "shell/updater_settings.h"

namespace corvella {

namespace {

// Missing text becomes an explicit null, so the key is still present in the answer.
nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

updater::UpdaterConfig builtin_updater_config(const std::filesystem::path& executable, std::string release_key) {
  updater::UpdaterConfig config;
  config.endpoint = std::string(config::kUpdateEndpoint);
  config.public_key = std::string(config::kUpdatePublicKey);
  config.current_version = std::string(config::kVersion);
  config.platform = std::move(release_key);
  config.executable = executable;
  return config;
}

// Tasks can be queued in the body because `worker_` is the last member and everything its tasks
// use is already built. Recovery is the first task on a serial worker, so it runs before any check
// or install.
UpdaterBridge::UpdaterBridge(platform::Platform& platform, Events& events, updater::UpdaterConfig config,
                             std::function<void()> restart)
    : platform_(platform),
      events_(events),
      updater_(std::move(config)),
      restart_(std::move(restart)),
      worker_("updater", [&platform](std::function<void()> task) { platform.post_to_main(std::move(task)); }) {
  // An install that died half-way is finished or undone before anything else.
  (void)run_on_worker([this] { recover_interrupted_install(); });
}

// Runs on the worker. A failure is only logged, so the updater stays usable after it.
void UpdaterBridge::recover_interrupted_install() {
  auto folder = updater::release_folder_of(updater_.config().executable);
  if (!folder) return;  // a development build has nothing to recover
  auto recovered = updater::recover_release(*folder);
  if (!recovered) {
    log_line("Could not clean up after an earlier update: " + recovered.error().message);
    return;
  }
  if (recovered->restored) log_line("Put the previous release back at " + folder->string() + " after an interrupted update");
}

UpdaterBridge::~UpdaterBridge() { stop(); }

void UpdaterBridge::stop() {
  lifetime_.end();
  // Must come before the worker is stopped: stopping joins the thread, which would otherwise wait
  // for a running download to end by itself.
  updater_.cancel();
  worker_.stop();
}

void UpdaterBridge::restart() {
  // An empty std::function throws when called, so a bridge built without a restart callback does
  // nothing here.
  if (restart_) restart_();
}

bool UpdaterBridge::run_on_worker(std::function<void()> task) { return worker_.post(std::move(task)); }

void UpdaterBridge::post(std::function<void()> task) { (void)worker_.answer(lifetime_.token(), std::move(task)); }

void UpdaterBridge::check(Reply reply) {
  // `reply` is copied, not moved, so that it can still be used below if the task was not queued.
  const bool queued = run_on_worker([this, reply]() mutable {
    auto found = updater_.check();
    post([this, reply = std::move(reply), found = std::move(found)]() mutable {
      if (!found) return reply(found.error());
      // A check that finds nothing clears the earlier release, and an install is then refused. A
      // failed check has returned above and leaves the earlier release installable.
      found_ = std::move(*found);
      if (!found_) return reply(nlohmann::json(nullptr));
      const auto info = updater::Updater::info(*found_, updater_.config().current_version);
      reply(nlohmann::json{{"version", info.version},
                           {"body", optional_text(info.body)},
                           {"date", optional_text(info.date)},
                           {"current_version", info.current_version}});
    });
  });
  if (!queued) reply(Error{"updater.check: the updater has stopped"});
}

void UpdaterBridge::download_and_install(const std::string& label, Reply reply) {
  if (!found_) return reply(Error{"updater.download_and_install: no update was found by the last check"});
  if (installing_) return reply(Error{"updater.download_and_install: an update is already being installed"});
  // Set before queueing, so a second request made while the task still waits is refused as well.
  installing_ = true;
  // The release is copied into the task, so a check that replaces `found_` meanwhile cannot change
  // what is being installed.
  const bool queued = run_on_worker([this, label, release = *found_, reply]() mutable {
    auto emit = [this, label](const char* event, nlohmann::json data) {
      // Runs later on the main thread, so label and data are captured by value. `event` may stay a
      // bare pointer because the callers pass string literals.
      post([this, label, event, data = std::move(data)] {
        events_.emit_to(label, kUpdateProgressEvent, nlohmann::json{{"event", event}, {"data", data}});
      });
    };
    updater::ProgressSink sink;
    sink.started = [&](std::optional<std::uint64_t> length) {
      emit("Started", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json(nullptr)}});
    };
    sink.progress = [&](std::size_t chunk) { emit("Progress", {{"chunkLength", chunk}}); };
    sink.finished = [&] { emit("Finished", nlohmann::json::object()); };
    auto installed = updater_.download_and_install(release, sink);
    post([this, reply = std::move(reply), installed = std::move(installed)]() mutable {
      // Cleared before the reply and on failure too, so the page can try again as soon as it is
      // answered.
      installing_ = false;
      if (!installed) return reply(installed.error());
      reply(nlohmann::json(nullptr));
    });
  });
  if (queued) return;
  // Nothing was queued, so the task that clears the flag will never run; it has to be undone here.
  installing_ = false;
  reply(Error{"updater.download_and_install: the updater has stopped"});
}

}  // namespace corvella
