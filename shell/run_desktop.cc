// run() on the real desktop: the configured backend serving the embedded pages.
#include "platform/desktop.h"
#include "shell/config_dir.h"
#include "shell/run.h"
#include "ui/embedded_assets.h"

namespace corvella {

namespace {

std::optional<platform::PageResource> embedded_page(std::string_view path) {
  const ui::Asset* asset = ui::find_asset(path);
  if (!asset) return std::nullopt;
  return platform::PageResource{asset->mime_type, asset->bytes};
}

}  // namespace

int run() {
  Environment env = Environment::process();
  platform::DesktopOptions options;
  // Without these folders web storage falls back to memory; start anyway.
  if (auto data = data_directory(env)) options.data_directory = *data;
  if (auto cache = cache_directory(env)) options.cache_directory = *cache;
  options.resolve_page = embedded_page;
  auto desktop = platform::make_desktop_platform(std::move(options));
  return run_application(*desktop, env);
}

}  // namespace corvella
