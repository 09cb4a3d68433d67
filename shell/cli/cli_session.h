// What a command runs against: the open library, the terminal's streams and
// the clipboard.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/platform.h"
#include "store/database.h"
#include "store/prompt_store.h"

namespace corvella::cli {

// Puts text on the clipboard and keeps it there after the command ends. It
// is handed what the clipboard holds now (for {{clipboard}}) and answers the
// text to put there, or why nothing is put there.
using ClipboardKeeper = std::function<Status(const platform::MakeClipboardText& make_text)>;

// How long any one command waits for the app's writes, and how long its
// statements may run, before it gives up: the promise of README's "Commands
// on the library". An import or an export gives each statement
// store::kStatementBudget instead.
inline constexpr std::chrono::seconds kLockPatience{10};

struct Session {
  store::Database& database;
  store::PromptStore store;
  std::filesystem::path backups;  // where the library's backups are kept
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  ClipboardKeeper keep_clipboard;
  // What the command may take (tests shorten it), counted from when it began
  // (before the library was opened).
  std::chrono::milliseconds patience = kLockPatience;
  std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();

  // Prints "corvella: <message>" to err; answers the failure status.
  int fail(const std::string& message) const;
};

// Status of a command that failed; usage mistakes exit with kUsageStatus.
inline constexpr int kFailureStatus = 1;

}  // namespace corvella::cli
