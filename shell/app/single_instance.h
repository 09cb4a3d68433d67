// One Corvella per user and profile: before anything is built, a start asks
// the session bus whether one runs and hands its command line over.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/environment.h"
#include "platform/platform.h"
#include "shell/app/start_options.h"

namespace corvella {

// Long enough for a loaded machine (the owner answers from a thread of its
// own); short enough that a hung owner costs a start only a few seconds.
inline constexpr std::chrono::milliseconds kHandOverTimeBox{5000};
// A client that hands over useless command lines in a loop must not fill the
// log: this many lines as they come, then one count per interval.
inline constexpr std::size_t kIgnoredHandOverLines = 3;
inline constexpr std::chrono::seconds kIgnoredHandOverInterval{10};

// The bus name of the profile whose configuration base folder is `folder`:
// the application id for the default folder (`default_folder`), and a name
// made from a hash of the folder for any other, so profiles never meet.
std::string instance_name(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& default_folder);

// Asks the platform to own the profile's name or hand the command line
// over. Answers the exit status when this process has nothing more to do
// (handed over, or a quit with nobody to quit); nothing when it runs.
std::optional<int> hand_over_to_running_instance(platform::Platform& platform, const Environment& env,
                                                 const StartOptions& options,
                                                 std::chrono::milliseconds time_box = kHandOverTimeBox);

// Tells the running instance of the profile, if one runs, that the library
// changed behind it; never starts one. Answers why it could not be told, or
// nothing (told, or nobody runs).
std::optional<std::string> tell_running_instance_to_reload(platform::Platform& platform, const Environment& env,
                                                           std::chrono::milliseconds time_box);

}  // namespace corvella
