// The updater: asks the release server for a newer version, downloads it,
// checks its signature and installs it. Blocking calls; the shell runs them
// on a worker thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"
#include "updater/https_client.h"
#include "updater/install.h"
#include "updater/manifest.h"

namespace corvella::updater {

struct UpdaterConfig {
  std::string endpoint;        // https URL of latest.json
  std::string public_key;      // Base64 of a minisign public key file
  std::string current_version; // what the release must be newer than
  std::string platform;        // manifest key: the platform's release_key()
  std::filesystem::path executable;  // the running program; its folder is the install unit
  std::optional<std::string> ca_file;  // test-only trust anchor
};

struct UpdateInfo {
  std::string version;
  std::optional<std::string> body;
  std::optional<std::string> date;
  std::string current_version;
};

struct ProgressSink {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

class Updater {
 public:
  explicit Updater(UpdaterConfig config, FileOps ops = FileOps::real());

  // Nothing when the server has no newer release (204, equal or lower version).
  [[nodiscard]] Result<std::optional<Release>> check() const;
  static UpdateInfo info(const Release& release, const std::string& current_version);

  // Downloads, verifies and installs `release`; answers the executable to start.
  [[nodiscard]] Result<std::filesystem::path> download_and_install(const Release& release,
                                                                   const ProgressSink& sink) const;

  const UpdaterConfig& config() const { return config_; }
  // Makes a running request give up (the application is going away).
  void cancel() { cancel_.store(true, std::memory_order_release); }

 private:
  HttpsOptions http_options(const char* accept) const;

  UpdaterConfig config_;
  FileOps ops_;
  std::atomic<bool> cancel_{false};
};

}  // namespace corvella::updater
