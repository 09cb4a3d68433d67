/*
 * Turns the configuration folder into a bus name and claims that name through the platform, either
 * to become the running instance or to pass arguments to it. Both entry points derive the name in
 * the same way, so a reload reaches the instance that a start on the same profile would find. The
 * role in the claim then decides the answer: an exit status, a reason, or nothing.
 */
#include "shell/app/single_instance.h"

#include <cstdint>
#include <cstdio>

#include "shell/app/app_config.h"
#include "shell/app/diagnostics.h"

namespace corvella {

namespace {

// FNV-1a, 64 bits: the same folder gives the same name in every build.
std::uint64_t fnv1a(std::string_view text) {
  // Start value and multiplier are FNV-1a's own. Changing either renames every hashed profile, and
  // builds with different values would no longer find each other.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Brings different spellings of a folder to one text, because names are compared and hashed
// character by character. Without links, `/a/b/../c/` becomes `/a/c`. If the file system lookup
// fails, the folder is tidied as text only. A lone "/" keeps its slash.
std::filesystem::path normal(const std::filesystem::path& folder) {
  std::error_code ignored;
  auto absolute = std::filesystem::weakly_canonical(folder, ignored);
  if (ignored) absolute = folder;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Without HOME there is no default to compare with, so instance_name() gives any folder a hashed
// name.
std::optional<std::filesystem::path> default_configuration_base(const Environment& env) {
  auto home = env.get("HOME");
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home) / ".config";
}

}  // namespace

std::string instance_name(const std::filesystem::path& folder,
                          const std::optional<std::filesystem::path>& default_folder) {
  std::string name(config::kBundleIdentifier);
  const std::string mine = normal(folder).string();
  if (default_folder && normal(*default_folder).string() == mine) return name;
  // Holds ".p", 16 hex digits and the closing null: 19 characters.
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".p%016llx", static_cast<unsigned long long>(fnv1a(mine)));
  return name + suffix;
}

std::optional<std::string> tell_running_instance_to_reload(platform::Platform& platform, const Environment& env,
                                                           std::chrono::milliseconds time_box) {
  auto folder = platform.user_folder(platform::UserFolder::configuration, env);
  if (!folder) return std::nullopt;
  platform::InstanceRequest request;
  request.name = instance_name(*folder, default_configuration_base(env));
  request.arguments = {"--reload"};
  request.start_if_none = false;
  request.time_box = time_box;
  const platform::InstanceClaim claim = platform.claim_instance(request);
  // Only `alone` means the message had no way out. Finding nobody running is as good as having
  // told them.
  if (claim.role == platform::InstanceRole::alone) return claim.reason;
  return std::nullopt;
}

std::optional<int> hand_over_to_running_instance(platform::Platform& platform, const Environment& env,
                                                 const StartOptions& options, std::chrono::milliseconds time_box) {
  auto folder = platform.user_folder(platform::UserFolder::configuration, env);
  // Without a configuration folder there is no profile; the build says why.
  if (!folder) return std::nullopt;
  platform::InstanceRequest request;
  request.name = instance_name(*folder, default_configuration_base(env));
  request.arguments = options.arguments;
  // A quit or a reload starts nothing: with nobody running, there is nothing to do.
  request.start_if_none = !options.asks(StartAction::quit) && !options.asks(StartAction::reload);
  request.time_box = time_box;
  const platform::InstanceClaim claim = platform.claim_instance(request);
  switch (claim.role) {
    case platform::InstanceRole::primary:
      return std::nullopt;
    case platform::InstanceRole::handed_over:
      log_line("Corvella is already running; handed the command line to it");
      return 0;
    case platform::InstanceRole::none_running:
      log_line(options.asks(StartAction::quit) ? "Corvella is not running; nothing to quit"
                                               : "Corvella is not running; nothing to reload");
      return 0;
    // The name could be neither owned nor handed to. An ordinary start goes on without it, but a
    // quit or a reload has reached nobody and exits with 1.
    case platform::InstanceRole::alone:
      log_warning(claim.reason);
      if (!request.start_if_none) return 1;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace corvella
