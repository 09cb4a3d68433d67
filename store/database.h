// One SQLite connection, used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvella::store {

// The row a query is positioned on. Only valid inside the row callback.
class Row {
 public:
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

  int size() const;
  std::string_view name(int column) const;  // column name or its alias
  bool is_null(int column) const;
  std::int64_t integer(int column) const;
  std::string text(int column) const;  // exact byte length, NULs included
  // The same bytes without a copy; valid only inside the row callback.
  std::string_view text_view(int column) const;
  std::optional<std::int64_t> optional_integer(int column) const;
  std::optional<std::string> optional_text(int column) const;
  Blob blob(int column) const;
  Value value(int column) const;

 private:
  sqlite3_stmt* statement_;
};

// What a statement that returns no rows did.
struct Change {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

// How long a call waits for a lock another program (the command line, a
// sync tool) holds before it fails with kLibraryBusyMessage. Long enough to
// ride out another writer's commit; short enough that the calls queued
// behind a blocked one on the single worker still answer within a second or so.
inline constexpr std::chrono::milliseconds kLockWait{750};

// The start of the error text of a call that gave up waiting for a lock.
inline constexpr std::string_view kLibraryBusyMessage = "The library is busy";

// How long one statement may run when nothing tighter is set: an import or
// an export runs many short statements, and none of them comes near this on a
// large library on a loaded machine. A statement still running then does not
// end (a view or a trigger that recurses for ever) and is stopped.
inline constexpr std::chrono::seconds kStatementBudget{10};

// The start of the error text of a statement stopped for running past its
// budget, and of one stopped by cut_short().
inline constexpr std::string_view kLibraryTooSlowMessage = "The library took longer than";
inline constexpr std::string_view kLibraryClosingMessage = "The library is closing";

// How long statements may run before they are stopped with kLibraryTooSlowMessage.
struct StatementLimit {
  // Named in the error ("took longer than 10 s to answer").
  std::chrono::milliseconds budget = kStatementBudget;
  // Every statement ends here: a whole call's allowance, counted from when
  // it was queued. None: each statement gets `budget` from its own start (a
  // script run by execute_script() counts as one statement).
  std::optional<std::chrono::steady_clock::time_point> until;
};

// What one call (a worker's job, a command) may take.
struct CallLimits {
  // Every lock wait ends here (none: kLockWait per wait).
  std::optional<std::chrono::steady_clock::time_point> locks_until;
  StatementLimit statements;
};

// Every connection has foreign keys on and waits for locks held by other
// connections (at most kLockWait) instead of failing at once. No statement
// runs for ever: each keeps to a StatementLimit (by default kStatementBudget
// from its start). Prepared statements are kept per connection, keyed by their
// SQL text. Errors carry SQLite's own message.
class Database {
 public:
  struct Impl;  // the connection and its statement cache (database.cc)

  struct Options {
    // Replace LIKE with the equivalent faster matcher of like.h. Turned off
    // only to compare the two.
    bool fast_like = true;
  };

  using RowHandler = std::function<void(const Row&)>;

  static Result<Database> open(const std::filesystem::path& file, Options options);
  static Result<Database> open(const std::filesystem::path& file) { return open(file, Options{}); }
  // A private database in memory (file() is empty): a staging area, e.g. to
  // migrate a backup before it replaces the library.
  static Result<Database> open_in_memory();

  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // One statement with its values bound in order to its `?` placeholders.
  Result<Change> execute(std::string_view sql, std::span<const Param> params);
  Result<Change> execute(std::string_view sql, std::initializer_list<Param> params = {});

  // One statement; on_row is called once per row, in order.
  Status query(std::string_view sql, std::span<const Param> params, const RowHandler& on_row);
  Status query(std::string_view sql, std::initializer_list<Param> params, const RowHandler& on_row);

  // All rows of one statement as values; for bookkeeping and tests.
  Result<std::vector<std::vector<Value>>> fetch_all(std::string_view sql, std::initializer_list<Param> params = {});

  // Any number of statements without values, not cached (migrations, pragmas).
  Status execute_script(std::string_view sql);

  // Every lock wait from now on ends at the deadline (none: kLockWait per
  // wait). The worker sets it per call, counted from when the call was queued.
  void wait_for_locks_until(std::optional<std::chrono::steady_clock::time_point> deadline);

  // Statements from now on keep to `limit`; a scope of its own (the
  // integrity check, an import) sets one and puts the one before back.
  // Owner's thread.
  void limit_statements(StatementLimit limit);
  StatementLimit statement_limit() const;

  // A call begins: its lock waits and statements keep to `limits`, and a
  // cut_short() of the call before no longer applies (unless it covers every
  // later call). end_call() puts the defaults back. Owner's thread.
  void begin_call(const CallLimits& limits);
  void end_call();

  // Any thread. The statement running now, and every later one of the same
  // call, is stopped `grace` from now at the latest (its lock waits too);
  // with every_later_call, so is each later call, `grace` after it begins.
  // Stopped statements fail with kLibraryClosingMessage. For quitting: a call
  // that hangs must not hold the program, while a short write still ends.
  void cut_short(std::chrono::milliseconds grace, bool every_later_call);

  // False between BEGIN and COMMIT/ROLLBACK.
  bool in_autocommit() const;

  const std::filesystem::path& file() const;
  sqlite3* handle() const;

 private:
  class Lease;
  explicit Database(std::unique_ptr<Impl> impl);
  static Result<Database> open_named(const char* name, std::filesystem::path file, Options options);
  Result<Lease> lease(std::string_view sql);

  std::unique_ptr<Impl> impl_;
};

// Statements keep to `limit` while this lives; the limit before comes back
// after. An operation that may rightly run long (an import, an export, a
// migration) gives each statement its own budget instead of the call's.
class StatementLimitScope {
 public:
  StatementLimitScope(Database& database, StatementLimit limit)
      : database_(database), outer_(database.statement_limit()) {
    database.limit_statements(limit);
  }
  ~StatementLimitScope() { database_.limit_statements(outer_); }
  StatementLimitScope(const StatementLimitScope&) = delete;
  StatementLimitScope& operator=(const StatementLimitScope&) = delete;

 private:
  Database& database_;
  StatementLimit outer_;
};

}  // namespace corvella::store
