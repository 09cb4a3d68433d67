// Pasting a prompt into the window that was in front before the panel came up,
// and the two accessibility commands.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/serial_worker.h"
#include "platform/platform.h"
#include "shell/bridge/command_result.h"
#include "shell/panel/clipboard_restore.h"
#include "shell/panel/clipboard_settings.h"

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

// What a paste works with; each outlives the paste worker.
struct PasteServices {
  platform::Platform& platform;
  SerialWorker& worker;  // the application's paste worker, stopped before the platform goes away
  std::shared_ptr<ClipboardRestore> restore;
  const ClipboardSettings& settings;
};

// Trust check, clipboard (saving what it held first, where the setting asks
// for it and the keystroke can be posted), hide the panel, copy
// PREVIOUS_APP, then queue the activation and the keystroke on the worker;
// reply gets null then, or the clipboard's error. The worker reads the
// user's paste keystrokes from rules_file (none when empty). After the paste
// the caret moves back caret_back characters (the text's {{cursor}}), with
// Left arrow presses; the clipboard's content goes back once the target has
// read the text.
void paste_to_active_app(const PasteServices& services, const std::string& text,
                         const std::filesystem::path& rules_file, std::size_t caret_back,
                         std::function<void(CommandResult)> reply);

// Whether synthetic input is possible (it never asks the user).
CommandResult check_accessibility(platform::Platform& platform);

// The identifier in double quotes with backslash escapes, as the diagnostic shows it.
std::string quoted_identifier(std::string_view identifier);

}  // namespace corvella
