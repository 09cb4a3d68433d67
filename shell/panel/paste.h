// Pasting a prompt into the window that was in front before the panel came up,
// and the two accessibility commands.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/serial_worker.h"
#include "platform/platform.h"
#include "shell/bridge/command_result.h"

namespace corvella {

// Lets the panel's hide and the focus change settle before the activation.
inline constexpr auto kBeforeActivation = std::chrono::milliseconds(50);
// Lets the activated window take the focus before the keystroke lands.
inline constexpr auto kBeforeKeystroke = std::chrono::milliseconds(300);
// How long V is held, so every client sees a distinct press.
inline constexpr auto kKeyHold = std::chrono::milliseconds(10);
// Longest wait for the main thread to put the text in the PRIMARY selection
// (a busy main thread is slow, never this slow).
inline constexpr auto kPrimaryWait = std::chrono::milliseconds(1000);
// Lets the target fetch the clipboard and insert the text before the caret
// moves back: most applications paste asynchronously, after the keystroke.
inline constexpr auto kBeforeCaretMove = std::chrono::milliseconds(150);

// Told when the text could only be copied (no keyboard control on this desktop).
inline constexpr const char* kCopiedNotice = "Copied \u2014 press Ctrl+V";

// Clipboard, hide the panel, trust check, copy PREVIOUS_APP, then queue the
// activation and the keystroke on `worker` (the application's paste worker,
// stopped before the platform goes away); answers null at once, or the
// clipboard's error. The worker reads the user's paste keystrokes from
// rules_file (none when empty). After the paste the caret moves back
// caret_back characters (the text's {{cursor}}), with Left arrow presses.
CommandResult paste_to_active_app(platform::Platform& platform, SerialWorker& worker, const std::string& text,
                                  const std::filesystem::path& rules_file = {}, std::size_t caret_back = 0);

// Whether synthetic input is possible (it never asks the user).
CommandResult check_accessibility(platform::Platform& platform);

// The identifier in double quotes with backslash escapes, as the diagnostic shows it.
std::string quoted_identifier(std::string_view identifier);

}  // namespace corvella
