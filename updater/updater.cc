/*
 * Runs an update in two separate steps: one asks the endpoint for a manifest and yields a release
 * only if it is newer, the other downloads that release and installs it. Between download and
 * installation come the signature check and then the check that the signed comment names this
 * release, and any failure returns before the install step. Both requests take their options from
 * one helper, which ties them to the shared cancel flag.
 */
#include "updater/updater.h"

#include "updater/minisign.h"
#include "updater/release_binding.h"

namespace corvella::updater {

namespace {

// A manifest is a few kilobytes; more is not a manifest.
constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
// Far above any release of ours; stops a hostile server from filling memory.
constexpr std::size_t kMaxArchiveBytes = 512ull * 1024 * 1024;
constexpr long kNoContent = 204;

bool success(long status) { return status >= 200 && status < 300; }

}  // namespace

Updater::Updater(UpdaterConfig config, FileOps ops) : config_(std::move(config)), ops_(std::move(ops)) {}

HttpsOptions Updater::http_options(const char* accept) const {
  HttpsOptions options;
  options.user_agent = "corvella-updater/" + config_.current_version;
  options.headers = {std::string("Accept: ") + accept};
  options.ca_file = config_.ca_file;
  // The request gets a pointer to the member, not a copy, so a later cancel() can reach it while
  // it runs. The Updater must therefore outlive the request.
  options.cancel = &cancel_;
  return options;
}

Result<std::optional<Release>> Updater::check() const {
  if (config_.endpoint.empty()) return Error{"this build has no update endpoint configured"};
  auto current = parse_version(config_.current_version);
  if (!current) return current.error();
  auto response = https_get(config_.endpoint, http_options("application/json"), kMaxManifestBytes);
  if (!response) return response.error();
  // Must come before the success test, because 204 also lies in the 200 to 299 range and would
  // send an empty body to the manifest parser.
  if (response->status == kNoContent) return std::optional<Release>();
  if (!success(response->status)) {
    return Error{"the update server answered with status " + std::to_string(response->status)};
  }
  const std::string text(response->body.begin(), response->body.end());
  auto release = parse_manifest(text, config_.platform);
  if (!release) return release.error();
  if (compare(release->parsed, *current) <= 0) return std::optional<Release>();
  return std::optional<Release>(std::move(*release));
}

UpdateInfo Updater::info(const Release& release, const std::string& current_version) {
  // Filled by position, so the order must follow the fields of UpdateInfo.
  return UpdateInfo{release.version, release.notes, release.pub_date, current_version};
}

Result<std::filesystem::path> Updater::download_and_install(const Release& release, const ProgressSink& sink) const {
  // Refuse before downloading: a development build is never replaced.
  auto folder = release_folder_of(config_.executable);
  if (!folder) return folder.error();
  // Parsed before the request, so a malformed key fails without a download.
  auto key = parse_public_key(config_.public_key);
  if (!key) return key.error();

  DownloadCallbacks callbacks{sink.started, sink.progress};
  auto response = https_get(release.url, http_options("application/octet-stream"), kMaxArchiveBytes, callbacks);
  if (!response) return response.error();
  if (!success(response->status)) {
    return Error{"the download answered with status " + std::to_string(response->status)};
  }
  // Reports the end of the transfer only; verification and installation can still fail after it.
  if (sink.finished) sink.finished();
  auto comment = verify_signature(response->body, release.signature, *key);
  if (!comment) return comment.error();
  // The manifest is unsigned: only the signed comment says which release this is.
  auto current = parse_version(config_.current_version);
  if (!current) return current.error();
  if (auto bound = check_release_binding(*comment, release, *current); !bound) return bound.error();
  // The bytes installed are the same in-memory body that was verified above.
  return install_release(response->body, *folder, config_.executable.filename().string(), ops_);
}

}  // namespace corvella::updater
