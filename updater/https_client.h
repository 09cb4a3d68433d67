// HTTPS GET with libcurl: https only (redirects included), certificates and
// host names verified against the system's trust store.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace corvella::updater {

struct HttpsOptions {
  std::string user_agent;
  std::vector<std::string> headers;  // "Name: value"
  // Test-only: a CA bundle to trust instead of the system's (a local test server).
  std::optional<std::string> ca_file;
  // Set from another thread to abandon a transfer.
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpsResponse {
  long status = 0;
  std::vector<std::uint8_t> body;
};

struct DownloadCallbacks {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
};

// Refuses anything but an https URL. A body longer than `max_bytes` fails.
[[nodiscard]] Result<HttpsResponse> https_get(const std::string& url, const HttpsOptions& options,
                                              std::size_t max_bytes, const DownloadCallbacks& callbacks = {});

}  // namespace corvella::updater
