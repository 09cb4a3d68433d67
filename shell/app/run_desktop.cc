// run() on the real desktop: the configured backend serving the embedded pages.
#include "shell/app/app_config.h"
#include "shell/app/diagnostics.h"
#include "shell/app/desktop_run.h"
#include "shell/app/run.h"
#include "shell/cli/cli_run.h"
#include "ui/embedded_assets.h"

#include <cstdio>

namespace corvella {

namespace {

// Answers nothing when no asset has this path, so the caller can tell a missing page from an empty
// one.
std::optional<platform::PageResource> embedded_page(std::string_view path) {
  const ui::Asset* asset = ui::find_asset(path);
  if (!asset) return std::nullopt;
  return platform::PageResource{asset->mime_type, asset->bytes};
}

}  // namespace

platform::DesktopOptions desktop_options(const Environment& env) {
  platform::DesktopOptions options;
  options.environment = env;
  options.folder_name = std::string(config::kBundleIdentifier);
  options.resolve_page = embedded_page;
  options.diagnostic = [](const std::string& line) { log_line(line); };
  return options;
}

// Parsing comes first, so a text to print returns before the environment is read or a desktop
// platform is made. The platform is owned here and lent by reference, so it lives until the
// command or the application has returned.
int run(const std::vector<std::string>& arguments) {
  CommandLine command_line = parse_command_line(arguments);
  if (const auto* print = std::get_if<PrintAndExit>(&command_line)) {
    std::fputs(print->text.c_str(), print->to_stderr ? stderr : stdout);
    return print->status;
  }
  Environment env = Environment::process();
  auto desktop = platform::make_desktop_platform(desktop_options(env));
  if (const auto* command = std::get_if<cli::Command>(&command_line)) {
    return cli::run_command_line(*command, *desktop, env);
  }
  // Only StartOptions is left at this point. std::get throws on any other alternative, so a new
  // one in CommandLine needs its own branch above.
  return run_application(*desktop, env, std::get<StartOptions>(command_line));
}

}  // namespace corvella
