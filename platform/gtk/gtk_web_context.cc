#include "platform/gtk/gtk_web_context.h"

#include <libsoup/soup.h>

#include <filesystem>
#include <string>

#include "platform/linux/xdg_folders.h"

namespace corvella::platform {

namespace {

// Seconds between the web process's checks of its memory use (WebKit's default is 30).
constexpr double kMemoryPollSeconds = 300;

void finish_not_found(WebKitURISchemeRequest* request) {
  static constexpr char kBody[] = "Not found";
  GInputStream* stream = g_memory_input_stream_new_from_data(kBody, sizeof kBody - 1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof kBody - 1);
  webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto* options = static_cast<const DesktopOptions*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<PageResource> resource;
  if (is_own_page(uri) && path && options->resolve_page) {
    resource = options->resolve_page(*path ? path : "/");
  }
  if (!resource) {
    finish_not_found(request);
    return;
  }
  // The bytes are embedded in the executable and live as long as it does.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      resource->bytes.data(), static_cast<gssize>(resource->bytes.size()), nullptr);
  std::string mime(resource->mime_type);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(resource->bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // Also as a header, so a page's fetch() sees the type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The application's folder below the user's folder of this kind; empty (an
// empty WebKit setting) when the environment names neither it nor a home.
std::filesystem::path app_folder(UserFolder kind, const DesktopOptions& options) {
  auto base = xdg_user_folder(kind, options.environment);
  return base ? *base / options.folder_name : std::filesystem::path();
}

}  // namespace

WebKitWebContext* create_web_context(const DesktopOptions& options) {
  // WebKit's own monitor of the system's memory wakes this process every 1 to
  // 5 s to read /proc/meminfo a byte at a time, for as long as the app runs
  // (hidden in the tray most of its life). Pages this small gain nothing from
  // it; a user's own setting of the variable is kept. Read once, before the
  // first web context.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", /*overwrite=*/FALSE);
  const std::filesystem::path data_folder = app_folder(UserFolder::data, options);
  const std::filesystem::path cache_folder = app_folder(UserFolder::cache, options);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr);
  // The web process samples its own memory on a timer (it reads all of
  // /proc/self/smaps, costly with a large heap) even while every window is
  // hidden; once every few minutes is enough for pages this size.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  // Not the document viewer's model: it keeps no resource that no document
  // holds, so the preload scanner's copy of each script and style was dropped
  // and fetched again, and every page fetched the shared ones anew. This one
  // fetches each once per web process: the pages start sooner and the web
  // process ends up smaller (a few MB, every window opened).
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  // Secure, so the pages get storage and the other features of a secure origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page,
                                         const_cast<DesktopOptions*>(&options), nullptr);
  return context;
}

}  // namespace corvella::platform
