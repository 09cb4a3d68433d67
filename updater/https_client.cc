/*
 * Fetches one URL into memory, blocking until the transfer ends. https_get sets up a fresh curl
 * handle whose write callback works on a Transfer on the stack: it collects the body, enforces the
 * size limit and reports progress, while the progress callback polls the caller's cancel flag. The
 * started callback fires at most once, on the first chunk of a 2xx answer or, for an empty one,
 * after the transfer. HTTP error statuses come back as ordinary responses, so the caller has to
 * check the status.
 */
#include "updater/https_client.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace corvella::updater {

namespace {

// GitHub-style release hosting redirects a few times; more suggests a loop.
constexpr long kMaxRedirects = 5;
// A stalled server would otherwise hold the worker for ever: below 1 byte/s for a minute fails.
constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedSeconds = 60;

// State of one request, handed to on_write through CURLOPT_WRITEDATA. The curl and callbacks
// pointers are borrowed and must stay valid until https_get returns.
struct Transfer {
  std::vector<std::uint8_t> body;
  std::size_t max_bytes = 0;
  bool too_large = false;
  bool started = false;
  CURL* curl = nullptr;
  const DownloadCallbacks* callbacks = nullptr;
};

void announce_start(Transfer& t) {
  if (t.started) return;
  t.started = true;
  if (!t.callbacks->started) return;
  // curl reports an unknown length as -1, which the callback receives as nullopt.
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.callbacks->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                   : std::nullopt);
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Checked before the insert, so body never outgrows max_bytes: with a limit of 10 and 8 bytes
  // held, a chunk of 3 is refused.
  if (t.body.size() + n > t.max_bytes) {
    t.too_large = true;
    return 0;  // makes curl stop with a write error
  }
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  // Error bodies are kept too, since the caller receives them along with the status.
  t.body.insert(t.body.end(), data, data + n);
  // An error page is not a download: no progress for it.
  if (status < 200 || status >= 300) return n;
  announce_start(t);
  if (t.callbacks->chunk) t.callbacks->chunk(n);
  return n;
}

// A non-zero return makes curl abort, which https_get then reports as a failed request. curl also
// calls this while no data flows, so a stalled transfer can be cancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load(std::memory_order_acquire) ? 1 : 0;
}

bool is_https(const std::string& url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  return true;
}

}  // namespace

Result<HttpsResponse> https_get(const std::string& url, const HttpsOptions& options, std::size_t max_bytes,
                                const DownloadCallbacks& callbacks) {
  if (!is_https(url)) return Error{"only https addresses are fetched: " + url};
  static std::once_flag global_init;
  // Concurrent first requests wait here until the global setup is done, before any of them creates
  // a handle.
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Error{"could not start an HTTPS request"};
  Transfer transfer;
  transfer.max_bytes = max_bytes;
  transfer.curl = curl.get();
  transfer.callbacks = &callbacks;

  curl_slist* header_list = nullptr;
  for (const auto& header : options.headers) header_list = curl_slist_append(header_list, header.c_str());
  // curl keeps only the pointer to this list, so it must live until the transfer is over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(header_list, &curl_slist_free_all);

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
  // Keeps curl from using signals for its timeouts, which does not suit a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // Without this curl would not call on_progress, and cancelling would have no effect.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  // The cast only satisfies curl's void pointer; on_progress reads the flag as const and accepts
  // null.
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.cancel));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = curl_easy_perform(c);
  // Comes before the look at code, because an oversized body also surfaces there as a plain write
  // error.
  if (transfer.too_large) return Error{"the download is larger than " + std::to_string(max_bytes) + " bytes"};
  if (code != CURLE_OK) {
    return Error{std::string("request to ") + url + " failed: " +
                 (error_text[0] ? error_text : curl_easy_strerror(code))};
  }
  HttpsResponse response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  // An empty success body still starts (and finishes) a download.
  if (response.status >= 200 && response.status < 300) announce_start(transfer);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace corvella::updater
