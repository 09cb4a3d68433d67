#include "store/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "store/connection_guard.h"
#include "store/like.h"

namespace corvella::store {
namespace {

// Between two looks at a lock another connection holds.
constexpr auto kLockPoll = std::chrono::milliseconds(10);

// Virtual-machine steps between two looks at the clock: well under a
// millisecond of work, and a clock read that costs nothing beside them.
constexpr int kProgressSteps = 1000;

// Reads through a memory map instead of copying every page into the cache;
// a full-text search over the library touches every page. The cap keeps a very
// large file from claiming more address space than that.
constexpr std::int64_t kMmapSizeBytes = std::int64_t{256} << 20;

// Page cache per connection, in KiB (SQLite's default is 2 MiB). Listing the
// whole library sorts every row by time; within this size the sort stays in
// memory instead of spilling to temporary files. Pages are only taken as used.
constexpr std::int64_t kCacheSizeKib = 64 * 1024;

// list_prompts makes one statement text per number of tag ids; the cap keeps a
// long session from growing the cache without end.
constexpr std::size_t kStatementCacheLimit = 64;

// "10 s", "2 s", "300 ms".
std::string describe(std::chrono::milliseconds budget) {
  if (budget.count() % 1000 == 0) return std::to_string(budget.count() / 1000) + " s";
  return std::to_string(budget.count()) + " ms";
}

std::string message_of(sqlite3* db) {
  if (db == nullptr) return "out of memory";
  if ((sqlite3_errcode(db) & 0xff) == SQLITE_BUSY) {
    const char* file = sqlite3_db_filename(db, "main");
    const std::string name = file == nullptr ? "the library" : std::filesystem::path(file).filename().string();
    return std::string(kLibraryBusyMessage) + ": another program is using " + name + ". Try again in a moment.";
  }
  return sqlite3_errmsg(db);
}

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct CachedStatement {
  StatementPtr statement;
  bool in_use = false;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Text and blobs of length zero still need a non-null pointer: SQLite binds a
// null pointer as NULL, not as ''.
constexpr char kEmptyText[] = "";
constexpr std::uint8_t kEmptyBlob[1] = {0};

Status bind_all(sqlite3* db, sqlite3_stmt* statement, std::span<const Param> params) {
  const int expected = sqlite3_bind_parameter_count(statement);
  if (static_cast<std::size_t>(expected) != params.size()) {
    return Error{"the statement takes " + std::to_string(expected) + " values but " + std::to_string(params.size()) +
                 " were given: " + sqlite3_sql(statement)};
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const int rc = std::visit(
        [&](const auto& value) -> int {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(statement, index);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(statement, index, value);
          } else if constexpr (std::is_same_v<T, std::string_view>) {
            const char* data = value.empty() ? kEmptyText : value.data();
            return sqlite3_bind_text64(statement, index, data, value.size(), SQLITE_STATIC, SQLITE_UTF8);
          } else {
            const void* data = value.empty() ? kEmptyBlob : value.data();
            return sqlite3_bind_blob64(statement, index, data, value.size(), SQLITE_STATIC);
          }
        },
        params[i]);
    if (rc != SQLITE_OK) return Error{message_of(db)};
  }
  return {};
}

}  // namespace

struct Database::Impl {
  using Clock = std::chrono::steady_clock;

  // Why the progress handler stopped the last statement.
  enum class Stopped { no, too_slow, cut_short };

  Impl(sqlite3* connection, std::filesystem::path path) : db(connection), file(std::move(path)) {}
  ~Impl() {
    statements.clear();  // finalize before closing
    sqlite3_close_v2(db);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The text of the last failure, told by why a statement was stopped.
  std::string failure() const {
    if ((sqlite3_errcode(db) & 0xff) != SQLITE_INTERRUPT || stopped == Stopped::no) return message_of(db);
    if (stopped == Stopped::cut_short) {
      return std::string(kLibraryClosingMessage) + ": the call was stopped before it ended";
    }
    return std::string(kLibraryTooSlowMessage) + " " + describe(stopped_budget) +
           " to answer, so the call was stopped. The file may be damaged or hold something Corvella did not "
           "make; if this happens again, restore a backup (corvella restore-backup).";
  }

  sqlite3* db;
  std::filesystem::path file;
  // Set for the length of one worker call: every lock wait inside it ends here.
  std::optional<Clock::time_point> call_deadline;
  // Without a call deadline each wait for a lock ends kLockWait after it began.
  Clock::time_point attempt_deadline;
  // What statements keep to, and when the one running now began (owner's thread).
  StatementLimit limit;
  Clock::time_point statement_started = Clock::now();
  Stopped stopped = Stopped::no;
  std::chrono::milliseconds stopped_budget{0};
  // cut_short() comes from another thread.
  mutable std::mutex cut_mutex;
  std::optional<Clock::time_point> cut_at;
  std::optional<std::chrono::milliseconds> cut_every_call;
  std::unordered_map<std::string, CachedStatement, TextHash, std::equal_to<>> statements;
};

// A prepared statement borrowed for one call. It comes back reset and without
// bindings, so borrowed text never outlives the call. A statement already in
// use (a query run from inside another query's row handler) is prepared anew.
class Database::Lease {
 public:
  Lease(sqlite3_stmt* statement, CachedStatement* cached, StatementPtr owned)
      : statement_(statement), cached_(cached), owned_(std::move(owned)) {}
  Lease(Lease&& other) noexcept
      : statement_(std::exchange(other.statement_, nullptr)),
        cached_(std::exchange(other.cached_, nullptr)),
        owned_(std::move(other.owned_)) {}
  Lease& operator=(Lease&&) = delete;
  ~Lease() {
    if (statement_ != nullptr) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
    if (cached_ != nullptr) cached_->in_use = false;
  }

  // Null for SQL that holds no statement (only white space or comments).
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
  CachedStatement* cached_;
  StatementPtr owned_;
};

namespace {

// SQLite's busy handler: waits in short steps until the call's (or this
// attempt's) deadline, then lets the statement fail with SQLITE_BUSY.
int wait_for_lock(void* data, int attempts) {
  auto* impl = static_cast<Database::Impl*>(data);
  const auto now = std::chrono::steady_clock::now();
  if (attempts == 0) impl->attempt_deadline = now + kLockWait;
  auto deadline = impl->call_deadline.value_or(impl->attempt_deadline);
  {
    std::lock_guard lock(impl->cut_mutex);
    if (impl->cut_at) deadline = std::min(deadline, *impl->cut_at);
  }
  if (now >= deadline) return 0;
  const auto pause = std::min<std::chrono::steady_clock::duration>(kLockPoll, deadline - now);
  sqlite3_sleep(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(pause).count()));
  return 1;
}

// SQLite's progress handler: stops the statement once it runs past its limit
// or a cut_short(). One per connection; everything that bounds time uses it.
int past_limit(void* data) {
  auto* impl = static_cast<Database::Impl*>(data);
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(impl->cut_mutex);
    if (impl->cut_at && now >= *impl->cut_at) {
      impl->stopped = Database::Impl::Stopped::cut_short;
      return 1;
    }
  }
  const auto deadline = impl->limit.until.value_or(impl->statement_started + impl->limit.budget);
  if (now < deadline) return 0;
  impl->stopped = Database::Impl::Stopped::too_slow;
  impl->stopped_budget = impl->limit.budget;
  return 1;
}

// Times one statement (or script) from its start. A statement run from
// another's row handler has its own start; the outer one's comes back after.
class StatementClock {
 public:
  explicit StatementClock(Database::Impl& impl)
      : impl_(impl), outer_started_(std::exchange(impl.statement_started, std::chrono::steady_clock::now())) {
    impl.stopped = Database::Impl::Stopped::no;
  }
  ~StatementClock() { impl_.statement_started = outer_started_; }
  StatementClock(const StatementClock&) = delete;
  StatementClock& operator=(const StatementClock&) = delete;

 private:
  Database::Impl& impl_;
  std::chrono::steady_clock::time_point outer_started_;
};

}  // namespace

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

Result<Database> Database::open(const std::filesystem::path& file, Options options) {
  // SQLite reads a name starting with "file:" as a URI; an absolute path never does.
  std::error_code ignored;
  std::filesystem::path path = std::filesystem::absolute(file, ignored);
  if (path.empty()) path = file;
  return open_named(path.c_str(), path, options);
}

Result<Database> Database::open_in_memory() { return open_named(":memory:", {}, Options{}); }

Result<Database> Database::open_named(const char* name, std::filesystem::path file, Options options) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(name, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Database database(std::make_unique<Impl>(raw, std::move(file)));  // owns the handle even on failure
  if (rc != SQLITE_OK) return Error{message_of(raw)};

  if (Status guarded = guard_connection(raw, true); !guarded) return guarded.error();
  sqlite3_busy_handler(raw, wait_for_lock, database.impl_.get());
  sqlite3_progress_handler(raw, kProgressSteps, past_limit, database.impl_.get());
  if (Status status = database.execute_script("PRAGMA foreign_keys = ON"); !status) return status.error();
  if (Status status = database.execute_script("PRAGMA mmap_size = " + std::to_string(kMmapSizeBytes)); !status) {
    return status.error();
  }
  if (Status status = database.execute_script("PRAGMA cache_size = -" + std::to_string(kCacheSizeKib)); !status) {
    return status.error();
  }
  if (options.fast_like) {
    if (Status status = install_fast_like(raw); !status) return status.error();
  }
  return database;
}

Result<Database::Lease> Database::lease(std::string_view sql) {
  auto found = impl_->statements.find(sql);
  if (found != impl_->statements.end() && !found->second.in_use) {
    found->second.in_use = true;
    return Lease(found->second.statement.get(), &found->second, nullptr);
  }

  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(impl_->db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, &tail) !=
      SQLITE_OK) {
    return Error{message_of(impl_->db)};
  }
  StatementPtr statement(raw);
  // Whatever follows the first statement would silently never run.
  const std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
  if (!rest.empty()) {
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v3(impl_->db, rest.data(), static_cast<int>(rest.size()), 0, &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK) return Error{message_of(impl_->db)};
    if (next != nullptr) return Error{"more than one statement in: " + std::string(sql)};
  }
  if (raw == nullptr) return Lease(nullptr, nullptr, nullptr);
  if (found != impl_->statements.end()) return Lease(raw, nullptr, std::move(statement));

  if (impl_->statements.size() >= kStatementCacheLimit) {
    std::erase_if(impl_->statements, [](const auto& entry) { return !entry.second.in_use; });
  }
  auto [inserted, ok] = impl_->statements.emplace(std::string(sql), CachedStatement{std::move(statement), true});
  (void)ok;
  return Lease(raw, &inserted->second, nullptr);
}

Result<Change> Database::execute(std::string_view sql, std::span<const Param> params) {
  Result<Lease> lease_result = lease(sql);
  if (!lease_result) return lease_result.error();
  sqlite3_stmt* statement = lease_result->get();
  if (statement == nullptr) return Change{};
  if (Status bound = bind_all(impl_->db, statement, params); !bound) return bound.error();

  const StatementClock clock(*impl_);
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW) rc = sqlite3_step(statement);  // rows of e.g. a PRAGMA are not wanted
  if (rc != SQLITE_DONE) return Error{impl_->failure()};
  return Change{sqlite3_changes64(impl_->db), sqlite3_last_insert_rowid(impl_->db)};
}

Result<Change> Database::execute(std::string_view sql, std::initializer_list<Param> params) {
  return execute(sql, std::span<const Param>(params.begin(), params.size()));
}

Status Database::query(std::string_view sql, std::span<const Param> params, const RowHandler& on_row) {
  Result<Lease> lease_result = lease(sql);
  if (!lease_result) return lease_result.error();
  sqlite3_stmt* statement = lease_result->get();
  if (statement == nullptr) return {};
  if (Status bound = bind_all(impl_->db, statement, params); !bound) return bound;

  const Row row(statement);
  const StatementClock clock(*impl_);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) on_row(row);
  if (rc != SQLITE_DONE) return Error{impl_->failure()};
  return {};
}

Status Database::query(std::string_view sql, std::initializer_list<Param> params, const RowHandler& on_row) {
  return query(sql, std::span<const Param>(params.begin(), params.size()), on_row);
}

Result<std::vector<std::vector<Value>>> Database::fetch_all(std::string_view sql, std::initializer_list<Param> params) {
  std::vector<std::vector<Value>> rows;
  Status status = query(sql, params, [&rows](const Row& row) {
    std::vector<Value>& values = rows.emplace_back();
    values.reserve(static_cast<std::size_t>(row.size()));
    for (int column = 0; column < row.size(); ++column) values.push_back(row.value(column));
  });
  if (!status) return status.error();
  return rows;
}

Status Database::execute_script(std::string_view sql) {
  const std::string text(sql);  // sqlite3_exec wants a terminated string
  const StatementClock clock(*impl_);
  if (sqlite3_exec(impl_->db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Error{impl_->failure()};
  }
  return {};
}

void Database::wait_for_locks_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
  impl_->call_deadline = deadline;
}

void Database::limit_statements(StatementLimit limit) { impl_->limit = limit; }

StatementLimit Database::statement_limit() const { return impl_->limit; }

void Database::begin_call(const CallLimits& limits) {
  impl_->call_deadline = limits.locks_until;
  impl_->limit = limits.statements;
  std::lock_guard lock(impl_->cut_mutex);
  impl_->cut_at.reset();
  if (impl_->cut_every_call) impl_->cut_at = std::chrono::steady_clock::now() + *impl_->cut_every_call;
}

void Database::end_call() {
  impl_->call_deadline.reset();
  impl_->limit = {};
}

void Database::cut_short(std::chrono::milliseconds grace, bool every_later_call) {
  const auto at = std::chrono::steady_clock::now() + grace;
  std::lock_guard lock(impl_->cut_mutex);
  impl_->cut_at = impl_->cut_at ? std::min(*impl_->cut_at, at) : at;
  if (every_later_call) impl_->cut_every_call = grace;
}

bool Database::in_autocommit() const { return sqlite3_get_autocommit(impl_->db) != 0; }

const std::filesystem::path& Database::file() const { return impl_->file; }

sqlite3* Database::handle() const { return impl_->db; }

int Row::size() const { return sqlite3_column_count(statement_); }

std::string_view Row::name(int column) const {
  const char* name = sqlite3_column_name(statement_, column);
  return name == nullptr ? std::string_view{} : std::string_view{name};
}

bool Row::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Row::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Row::text(int column) const { return std::string(text_view(column)); }

std::string_view Row::text_view(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (data == nullptr) return {};
  return {data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::optional<std::int64_t> Row::optional_integer(int column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

std::optional<std::string> Row::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

Blob Row::blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
  if (data == nullptr) return {};
  return Blob(data, data + sqlite3_column_bytes(statement_, column));
}

Value Row::value(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
      return integer(column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement_, column);
    case SQLITE_TEXT:
      return text(column);
    case SQLITE_BLOB:
      return blob(column);
    default:
      return nullptr;
  }
}

}  // namespace corvella::store
