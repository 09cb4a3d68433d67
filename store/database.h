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

// Every connection has foreign keys on and waits for locks held by other
// connections (at most kLockWait) instead of failing at once. Prepared statements are kept per
// connection, keyed by their SQL text. Errors carry SQLite's own message.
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

}  // namespace corvella::store
