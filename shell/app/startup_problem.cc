/*
 * Turns a failed start into the title, text and buttons of a dialog, and does the file work behind
 * two of those buttons. For a library failure, advice_for() supplies the wording and
 * describe_build_failure() decides which choices the situation allows. set_library_aside() renames
 * the file and its journals to make room for a new library, and file_uri() writes the folder as a
 * URI that can be opened. No state is kept between calls.
 */
#include "shell/app/startup_problem.h"

#include <ctime>
#include <string>

namespace corvella {

namespace {

using platform::StartupChoice;
using store::OpenProblem;

constexpr std::string_view kLibraryTitle = "Corvella cannot open its library";
constexpr std::string_view kStartTitle = "Corvella cannot start";
// The journals SQLite may keep beside a database; each belongs with its file.
constexpr const char* kCompanions[] = {"-journal", "-wal", "-shm"};

// `offers_new_library` is only the advice's side of it: describe_build_failure() also wants an
// existing folder and a known file before it adds the button.
struct Advice {
  const char* headline;
  const char* what_to_do;
  bool offers_new_library;
};

// Causes outside the file's content (rights, a lock, a full disk, the folder) offer no new
// library; the others do. `other` leaves the switch for the general answer at the end, which also
// serves any value without a case.
Advice advice_for(OpenProblem problem) {
  switch (problem) {
    case OpenProblem::not_a_database:
      return {"The library file is not a Corvella library.",
              "Open its folder to look at it or replace it from a backup, or start with a new, empty library: "
              "the file is then kept beside it under a new name.",
              true};
    case OpenProblem::damaged:
      return {"The library file is damaged.",
              "Open its folder to keep a copy or restore it from a backup, or start with a new, empty library: "
              "the damaged file is then kept beside it under a new name.",
              true};
    case OpenProblem::foreign_objects:
      return {"The library file holds something Corvella did not put there.",
              "Another program added tables, views, triggers or indexes to it, or changed Corvella's; Corvella does "
              "not run them. Open its folder to look at it or restore it from a backup, or start with a new, empty "
              "library: the file is then kept beside it under a new name.",
              true};
    case OpenProblem::read_only:
      return {"Corvella cannot write to its library.",
              "Make sure you may change the file and its folder, then start Corvella again.", false};
    case OpenProblem::locked:
      return {"Another program is using the library.",
              "Close the other program (or the other Corvella), then start Corvella again.", false};
    case OpenProblem::disk_full:
      return {"The disk holding the library is full.", "Free some space on it, then start Corvella again.", false};
    case OpenProblem::folder:
      return {"Corvella cannot create its folder.",
              "Make sure the folder can be created (a file may be in its way), then start Corvella again.", false};
    case OpenProblem::other:
      break;
  }
  return {"Corvella could not open its library.",
          "Open its folder to look at the file, or start with a new, empty library: the file is then kept beside it "
          "under a new name.",
          true};
}

}  // namespace

platform::StartupProblem describe_build_failure(const std::optional<store::OpenFailure>& library, const Error& error,
                                                const std::optional<std::filesystem::path>& folder) {
  platform::StartupProblem problem;
  // Without a library failure the details come from `error`; with one, they come from the
  // failure's own message and `error` is not used.
  if (!library) {
    problem.title = std::string(kStartTitle);
    problem.headline = "Corvella could not start.";
    problem.details = "Nothing was changed.\n\nDetails: " + error.message;
    if (folder && std::filesystem::is_directory(*folder)) problem.choices.push_back(StartupChoice::open_folder);
    problem.choices.push_back(StartupChoice::quit);
    return problem;
  }
  const Advice advice = advice_for(library->problem);
  problem.title = std::string(kLibraryTitle);
  problem.headline = advice.headline;
  if (!library->file.empty()) problem.details = "The library is " + library->file.string() + ". It was left as it was.\n\n";
  problem.details += std::string(advice.what_to_do) + "\n\nDetails: " + library->message;
  const bool folder_exists = folder && std::filesystem::is_directory(*folder);
  if (folder_exists) problem.choices.push_back(StartupChoice::open_folder);
  // Setting aside needs a path to rename, so an empty file name rules this choice out. A damaged
  // library in an existing folder gets open, new and quit; if the folder is gone, only quit is
  // left.
  if (advice.offers_new_library && folder_exists && !library->file.empty()) {
    problem.choices.push_back(StartupChoice::new_library);
  }
  problem.choices.push_back(StartupChoice::quit);
  return problem;
}

platform::StartupProblem describe_setup_failure(const Error& error) {
  return {std::string(kStartTitle), "Corvella could not set itself up on this desktop.",
          "Another program may hold Corvella's keyboard shortcut (Super+Alt+P), or the desktop refused the tray "
          "icon. Close that program, then start Corvella again.\n\nDetails: " + error.message,
          {StartupChoice::quit}};
}

// Adds the UTC time to the second, so `library.db` set aside at 06:07:08 gets a name ending in
// `T060708Z`. The parent folder stays the same, which keeps the file beside the new library.
std::filesystem::path set_aside_name(const std::filesystem::path& file, std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return file.parent_path() / (file.filename().string() + ".damaged-" + stamp);
}

Result<std::filesystem::path> set_library_aside(const std::filesystem::path& file,
                                                std::chrono::system_clock::time_point now) {
  const std::filesystem::path base = set_aside_name(file, now);
  std::filesystem::path target = base;
  std::error_code error;
  // Two renames within one second share a base name, and a POSIX rename silently replaces an
  // existing file, so a free name is looked for first: the base, then base-2, base-3. Each try
  // starts from the base, so the numbers do not pile up.
  for (int n = 2; std::filesystem::exists(target, error); ++n) target = base.string() + "-" + std::to_string(n);
  std::filesystem::rename(file, target, error);
  // Holds the result of the rename alone: the call clears the code on success, whatever exists()
  // left in it.
  if (error) {
    return Error{"cannot rename " + file.string() + " to " + target.filename().string() + ": " + error.message()};
  }
  // The journals take the target's full name plus their own ending, such as `-wal`, because SQLite
  // finds them by the database's name. One left behind would lie beside the new library under the
  // name SQLite expects there. A missing journal is normal and skipped.
  for (const char* companion : kCompanions) {
    const std::filesystem::path from = file.string() + companion;
    if (!std::filesystem::exists(from, error)) continue;
    std::filesystem::rename(from, target.string() + companion, error);
    if (error) return Error{"cannot rename " + from.string() + ": " + error.message()};
  }
  return target;
}

std::string file_uri(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Works on bytes, and unsigned ones: a negative char would make `c >> 4` index before the table.
  // A space (0x20) becomes `%20`, and the byte 0xC3 gives digits 12 and 3, so `%C3`. Slashes stay,
  // as they separate the folders.
  for (const unsigned char c : path.string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    }
  }
  return uri;
}

}  // namespace corvella
