// Start-up's way to the database: find it, create it, bring its schema up to date.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "store/migration.h"

namespace corvella::store {

// The database start-up opens, in the configuration directory.
inline constexpr std::string_view kDatabaseUrl = "sqlite:lumenark.db";

// The file name of a "sqlite:<file name>" URL. Anything else (another scheme,
// an empty name, a path rather than a name) is refused.
Result<std::string> database_file_name(std::string_view url);

// What kept the library from opening; start-up offers the user a way out by it.
enum class OpenProblem {
  folder,          // the configuration folder cannot be made or used
  not_a_database,  // the file holds something else
  damaged,         // the integrity check found damage
  foreign_objects, // the schema holds objects Corvella did not create (schema_audit.h)
  read_only,       // the file or its folder cannot be written
  locked,          // another program holds a lock on it
  disk_full,
  other,           // a migration failed, or anything else
};

// Whether the file's content is what failed (damaged, not a database, or
// holding objects Corvella did not create): setting the file aside and
// starting a new library is then the way on, and nothing is lost by it.
bool content_is_the_problem(OpenProblem problem);

struct OpenFailure {
  OpenProblem problem = OpenProblem::other;
  std::filesystem::path file;  // the database file; empty when no file was reached
  std::string message;         // what failed and where
};

// The database file, or what kept it from opening.
struct OpenedLibrary {
  std::filesystem::path file;
  std::optional<OpenFailure> failure;
  // False when the integrity check was left to the caller (IntegrityCheck).
  bool checked = true;
  explicit operator bool() const { return !failure; }
};

// When open_library runs the integrity check (integrity.h), which reads the
// whole file. The application leaves it to its database worker when no
// migration is due, so a large library does not hold up the first window;
// before a migration it always runs first, so nothing writes to a damaged file.
enum class IntegrityCheck { before_opening, by_caller_unless_migrating };

// Creates the configuration directory and the database file when missing,
// connects, refuses a schema that holds objects Corvella did not create (a
// cheap read of sqlite_master, always before anything else reads the file),
// runs the integrity check and applies the migration list. A file that fails
// any step is left as it was.
OpenedLibrary open_library(const std::filesystem::path& config_dir, std::string_view url,
                           std::span<const Migration> list,
                           IntegrityCheck check = IntegrityCheck::before_opening);

// What a failed integrity check of `file` means for the user; `code` is
// SQLite's result code where the caller still has it.
OpenFailure integrity_failure(const std::filesystem::path& file, const Error& error, int code = 0);

// open_library, for callers that need only the path or a message.
// Creates the configuration directory and the database file when missing,
// connects and applies the migration list. Answers the database file's path,
// which every later connection opens. On failure the error says what failed
// and where, and an existing file is left as it was.
Result<std::filesystem::path> open_and_migrate(const std::filesystem::path& config_dir, std::string_view url,
                                               std::span<const Migration> list);

}  // namespace corvella::store
