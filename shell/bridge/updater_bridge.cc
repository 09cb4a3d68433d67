#include "shell/bridge/updater_bridge.h"

#include "shell/app/app_config.h"
#include "shell/app/diagnostics.h"
#include "shell/updater_settings.h"

namespace corvella {

namespace {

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

UpdaterBridge::UpdaterBridge(platform::Platform& platform, Events& events, updater::UpdaterConfig config,
                             std::function<void()> restart)
    : platform_(platform), events_(events), updater_(std::move(config)), restart_(std::move(restart)) {
  worker_ = std::thread([this] {
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  });
  // An install that died half-way is finished or undone before anything else.
  run_on_worker([this] { recover_interrupted_install(); });
}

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

UpdaterBridge::~UpdaterBridge() {
  *alive_ = false;
  updater_.cancel();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void UpdaterBridge::restart() {
  if (restart_) restart_();
}

void UpdaterBridge::run_on_worker(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void UpdaterBridge::post(std::function<void()> task) {
  platform_.post_to_main([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
    auto flag = alive.lock();
    if (flag && *flag) task();
  });
}

void UpdaterBridge::check(Reply reply) {
  run_on_worker([this, reply = std::move(reply)]() mutable {
    auto found = updater_.check();
    post([this, reply = std::move(reply), found = std::move(found)]() mutable {
      if (!found) return reply(found.error());
      found_ = std::move(*found);
      if (!found_) return reply(nlohmann::json(nullptr));
      const auto info = updater::Updater::info(*found_, updater_.config().current_version);
      reply(nlohmann::json{{"version", info.version},
                           {"body", optional_text(info.body)},
                           {"date", optional_text(info.date)},
                           {"current_version", info.current_version}});
    });
  });
}

void UpdaterBridge::download_and_install(const std::string& label, Reply reply) {
  if (!found_) return reply(Error{"updater.download_and_install: no update was found by the last check"});
  if (installing_) return reply(Error{"updater.download_and_install: an update is already being installed"});
  installing_ = true;
  run_on_worker([this, label, release = *found_, reply = std::move(reply)]() mutable {
    auto emit = [this, label](const char* event, nlohmann::json data) {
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
      installing_ = false;
      if (!installed) return reply(installed.error());
      reply(nlohmann::json(nullptr));
    });
  });
}

}  // namespace corvella
