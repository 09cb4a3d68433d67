/*
 * Takes a database URL to a file that is ready for use, or to a failure with its kind and a
 * message. open_library goes through its steps in a fixed order: folder, connection, write access,
 * schema objects, integrity, migrations; the first that fails ends the run. problem_of gives
 * SQLite failures their kind, from a result code or from the message text. The connection is local
 * to open_library, so callers get the path and open their own.
 */
#include "store/sql_service.h"

#include <sqlite3.h>

#include <system_error>

#include "store/database.h"
#include "store/integrity.h"
#include "store/migrator.h"
#include "store/schema_audit.h"

namespace corvella::store {
namespace {

constexpr std::string_view kScheme = "sqlite:";

// The kind of a failure: by SQLite's result code where the step still has
// it, else by SQLite's own text for the code, which the message carries.
OpenProblem problem_of(int code, std::string_view message) {
  struct Kind {
    int code;
    OpenProblem problem;
  };
  constexpr Kind kinds[] = {
      {SQLITE_NOTADB, OpenProblem::not_a_database}, {SQLITE_CORRUPT, OpenProblem::damaged},
      {SQLITE_BUSY, OpenProblem::locked},           {SQLITE_LOCKED, OpenProblem::locked},
      {SQLITE_READONLY, OpenProblem::read_only},    {SQLITE_CANTOPEN, OpenProblem::read_only},
      {SQLITE_PERM, OpenProblem::read_only},        {SQLITE_FULL, OpenProblem::disk_full},
  };
  for (const Kind& kind : kinds) {
    // Extended result codes keep the primary code in their low byte: 517 & 0xff is 5, SQLITE_BUSY.
    // SQLITE_OK is not in the table, so callers without a code pass it and the message decides.
    if ((code & 0xff) == kind.code) return kind.problem;
  }
  // A message with this text counts as locked whatever the code was, as long as the table did not
  // know the code.
  if (message.find(kLibraryBusyMessage) != std::string_view::npos) return OpenProblem::locked;
  for (const Kind& kind : kinds) {
    if (message.find(sqlite3_errstr(kind.code)) != std::string_view::npos) return kind.problem;
  }
  return OpenProblem::other;
}

}  // namespace

Result<std::string> database_file_name(std::string_view url) {
  const auto refuse = [url](std::string_view why) {
    return Error{"unsupported database URL \"" + std::string(url) + "\": " + std::string(why)};
  };
  if (!url.starts_with(kScheme)) return refuse("it must start with \"sqlite:\"");
  const std::string_view name = url.substr(kScheme.size());
  if (name.empty()) return refuse("the file name after \"sqlite:\" is empty");
  // The length 3 is given because the literal contains a NUL, where a plain conversion would stop.
  // Without separators or dot names, the file lies directly in the configuration folder.
  if (name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return refuse("expected a plain file name after \"sqlite:\"");
  }
  // SQLite gives names such as ":memory:" a meaning of their own, so a leading colon is refused.
  if (name.front() == ':') return refuse("in-memory and other special databases are not supported");
  return std::string(name);
}

bool content_is_the_problem(OpenProblem problem) {
  return problem == OpenProblem::damaged || problem == OpenProblem::not_a_database ||
         problem == OpenProblem::foreign_objects;
}

OpenFailure integrity_failure(const std::filesystem::path& file, const Error& error, int code) {
  const OpenProblem problem = problem_of(code, error.message);
  // A failed check whose cause is not recognised counts as damage, while a lock or a full disk
  // keeps its own kind.
  return {problem == OpenProblem::other ? OpenProblem::damaged : problem, file,
          "cannot open the database " + file.string() + ": " + error.message};
}

OpenedLibrary open_library(const std::filesystem::path& config_dir, std::string_view url,
                           std::span<const Migration> list, IntegrityCheck check) {
  const auto fail = [](OpenProblem problem, std::filesystem::path file, std::string message) {
    return OpenedLibrary{{}, OpenFailure{problem, std::move(file), std::move(message)}};
  };
  Result<std::string> name = database_file_name(url);
  if (!name) return fail(OpenProblem::other, {}, name.error().message);

  std::error_code error;
  // A folder that exists already is no error here.
  std::filesystem::create_directories(config_dir, error);
  if (error) {
    return fail(OpenProblem::folder, {}, "cannot create the folder " + config_dir.string() + ": " + error.message());
  }

  const std::filesystem::path file = config_dir / *name;
  Result<Database> database = Database::open(file);
  if (!database) {
    // There is no connection to ask for a code, so the kind comes from the text alone.
    const std::string& why = database.error().message;
    return fail(problem_of(SQLITE_OK, why), file, "cannot open the database " + file.string() + ": " + why);
  }
  // SQLite quietly opens a write-protected file read-only; the store needs to write.
  if (sqlite3_db_readonly(database->handle(), "main") == 1) {
    return fail(OpenProblem::read_only, file,
                "cannot open the database " + file.string() + " for writing: the file is write-protected");
  }
  // Before anything runs what the file defines: its schema must be ours.
  Result<std::vector<SchemaObject>> foreign = foreign_schema_objects(*database, list);
  if (!foreign) {
    const std::string& why = foreign.error().message;
    // The connection is still open, so its code can be asked for; this has to happen before
    // another call on it replaces the code.
    return fail(problem_of(sqlite3_errcode(database->handle()), why), file,
                "cannot open the database " + file.string() + ": " + why);
  }
  if (!foreign->empty()) {
    return fail(OpenProblem::foreign_objects, file,
                "cannot open the database " + file.string() + ": " + foreign_objects_message("the library", *foreign));
  }
  // A schema that cannot even be read is checked now, so its failure is told as before.
  bool check_now = check == IntegrityCheck::before_opening;
  if (!check_now) {
    // Asked only when the caller offered to run the check itself. A pending migration, or a
    // failure to find out, brings the check back here.
    Result<bool> pending = migrations_pending(*database, list);
    check_now = !pending || *pending;
  }
  if (check_now) {
    if (Status intact = check_integrity(*database); !intact) {
      OpenFailure failure = integrity_failure(file, intact.error(), sqlite3_errcode(database->handle()));
      return OpenedLibrary{{}, std::move(failure)};
    }
  }
  if (Status migrated = apply_migrations(*database, list); !migrated) {
    return fail(problem_of(SQLITE_OK, migrated.error().message), file,
                "cannot migrate the database " + file.string() + ": " + migrated.error().message);
  }
  // When check_now is false, the caller still has to run the integrity check.
  return OpenedLibrary{database->file(), std::nullopt, check_now};
}

Result<std::filesystem::path> open_and_migrate(const std::filesystem::path& config_dir, std::string_view url,
                                               std::span<const Migration> list) {
  // Uses the default IntegrityCheck, so a path returned from here belongs to a file that has
  // passed the check.
  OpenedLibrary opened = open_library(config_dir, url, list);
  if (opened.failure) return Error{opened.failure->message};
  return opened.file;
}

}  // namespace corvella::store
