/*
 * Exercises the SQLite connection wrapper on real files in temporary folders: values in and out,
 * error texts, settings, locks, cached statements and time limits. The first tests share a fixture
 * holding one open file with a one-column table. The time limit tests build a migrated library
 * instead and add a view or trigger that never ends. They set limits either directly with
 * limit_statements() or around a call with begin_call() and end_call(), then go through
 * PromptStore and tell from the error text which limit stopped it.
 */
#include "store/database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "store/integrity.h"
#include "store/migrations.h"
#include "store/sql_service.h"
#include "tests/store/endless.h"
#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_.emplace(ok(Database::open(dir_.path() / "test.db")));
    // The column has no type, so SQLite applies no conversion and stores each value as it was
    // bound.
    ok(db().execute_script("CREATE TABLE t (v)"));
  }
  Database& db() { return *database_; }

  // Declared before the connection, so it is destroyed after it: the file is closed before its
  // folder object goes.
  TempDir dir_;
  std::optional<Database> database_;
};

TEST_F(DatabaseTest, ValuesRoundTripUnchanged) {
  // The length is given because the literal alone would end at its first NUL.
  const std::string with_nuls("a\0b\0", 4);
  const Blob bytes = {0x00, 0xff, 0x10};
  struct Case {
    const char* name;
    // Text and blobs go in as views, so with_nuls and bytes have to live as long as the cases.
    // What comes out owns its data.
    Param in;
    Value out;
  };
  const Case cases[] = {
      {"null", nullptr, nullptr},
      {"zero", std::int64_t{0}, std::int64_t{0}},
      {"smallest integer", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
      {"largest integer", std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
      {"empty text stays text", std::string_view{}, std::string{}},
      {"text with NULs", std::string_view(with_nuls), with_nuls},
      {"quotes and SQL", std::string_view("'); DROP TABLE t;--"), std::string("'); DROP TABLE t;--")},
      {"emoji", std::string_view("🦊 ✨"), std::string("🦊 ✨")},
      {"blob", std::span<const std::uint8_t>(bytes), bytes},
      {"empty blob stays blob", std::span<const std::uint8_t>(), Blob{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ok(db().execute("DELETE FROM t"));
    ok(db().execute("INSERT INTO t (v) VALUES (?)", {c.in}));
    auto rows = ok(db().fetch_all("SELECT v FROM t"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], c.out);
  }
}

TEST_F(DatabaseTest, ExecuteReportsRowsAffectedAndLastId) {
  const Change first = ok(db().execute("INSERT INTO t (v) VALUES (?)", {std::int64_t{1}}));
  const Change second = ok(db().execute("INSERT INTO t (v) VALUES (?)", {std::int64_t{1}}));
  EXPECT_EQ(first.rows_affected, 1);
  EXPECT_EQ(second.last_insert_id, first.last_insert_id + 1);
  // Both rows hold 1, so both are changed and counted.
  EXPECT_EQ(ok(db().execute("UPDATE t SET v = 2 WHERE v = ?", {std::int64_t{1}})).rows_affected, 2);
}

TEST_F(DatabaseTest, RowsComeWithTheirColumnNames) {
  ok(db().execute("INSERT INTO t (v) VALUES (7)"));
  std::vector<std::string> names;
  // The aggregate without GROUP BY gives exactly one row even for an empty table, so the handler
  // runs once and collects each name once.
  ok(db().query("SELECT COUNT(*) as count, v FROM t", {}, [&](const Row& row) {
    for (int i = 0; i < row.size(); ++i) names.emplace_back(row.name(i));
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"count", "v"}));
}

// The texts are compared whole. Some are SQLite's own; those about the value count and about a
// second statement quote the SQL that was passed. The prompt_tags case fails because this file was
// never migrated.
TEST_F(DatabaseTest, FailuresCarrySqliteMessages) {
  struct Case {
    const char* sql;
    std::vector<Param> params;
    const char* message;
  };
  const Case cases[] = {
      {"SELEC 1", {}, "near \"SELEC\": syntax error"},
      {"SELECT * FROM missing", {}, "no such table: missing"},
      {"INSERT INTO t (v) VALUES (?)",
       {},
       "the statement takes 1 values but 0 were given: INSERT INTO t (v) VALUES (?)"},
      {"SELECT 1; SELECT 2", {}, "more than one statement in: SELECT 1; SELECT 2"},
      {"INSERT INTO prompt_tags VALUES (1, 2)", {}, "no such table: prompt_tags"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(error_of(db().execute(c.sql, c.params)), c.message);
  }
}

TEST_F(DatabaseTest, TrailingCommentIsNotASecondStatement) {
  EXPECT_TRUE(db().execute("INSERT INTO t (v) VALUES (1); -- done"));
  EXPECT_TRUE(db().execute("   "));  // nothing to run is not an error
}

TEST_F(DatabaseTest, ConnectionSettings) {
  struct Case {
    const char* pragma;
    std::int64_t expected;
  };
  // Foreign keys are ours (the lock wait is our busy handler: LockWaitIsBounded);
  // the rest must stay SQLite's defaults.
  const Case cases[] = {
      {"PRAGMA foreign_keys", 1},
      {"PRAGMA synchronous", 2},
      {"PRAGMA page_size", 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pragma);
    auto rows = ok(db().fetch_all(c.pragma));
    EXPECT_EQ(std::get<std::int64_t>(rows.at(0).at(0)), c.expected);
  }
  auto journal = ok(db().fetch_all("PRAGMA journal_mode"));
  EXPECT_EQ(std::get<std::string>(journal.at(0).at(0)), "delete");
}

// A lock held elsewhere is waited for, kLockWait per statement, or until the
// deadline a worker call set; then the statement fails with the busy text.
TEST_F(DatabaseTest, LockWaitIsBounded) {
  // A second connection to the same file stands in for another program, and its exclusive
  // transaction keeps this one from writing.
  Database other = ok(Database::open(db().file()));
  ok(other.execute_script("BEGIN EXCLUSIVE; INSERT INTO t (v) VALUES (7)"));
  using Clock = std::chrono::steady_clock;

  auto started = Clock::now();
  const std::string error = error_of(db().execute("INSERT INTO t (v) VALUES (1)"));
  const auto waited = Clock::now() - started;
  // rfind() with position 0 tests for a prefix, so the rest of the message is left open.
  EXPECT_EQ(error.rfind("The library is busy: another program is using ", 0), 0u) << error;
  // The lower bound proves the statement did wait; the upper one leaves three seconds for a slow
  // machine.
  EXPECT_GE(waited, kLockWait);
  EXPECT_LT(waited, kLockWait + std::chrono::seconds(3));

  // A deadline already passed: no wait at all beyond one look.
  db().wait_for_locks_until(Clock::now());
  started = Clock::now();
  EXPECT_FALSE(db().execute("INSERT INTO t (v) VALUES (2)"));
  EXPECT_LT(Clock::now() - started, kLockWait);
  // Takes the deadline off again, so later statements wait up to kLockWait as before.
  db().wait_for_locks_until(std::nullopt);

  // The rollback drops the other connection's row and frees the lock, after which the connection
  // that failed twice must write normally.
  ok(other.execute_script("ROLLBACK"));
  ok(db().execute("INSERT INTO t (v) VALUES (3)"));
}

// SQLite accepts such a row unless the connection has foreign keys switched on, so this shows the
// setting at work and not just its value.
TEST_F(DatabaseTest, ForeignKeysAreEnforced) {
  ok(
      db().execute_script("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                          "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id))"));
  EXPECT_EQ(error_of(db().execute("INSERT INTO child VALUES (?)", {std::int64_t{42}})),
            "FOREIGN KEY constraint failed");
}

TEST_F(DatabaseTest, QueryInsideRowHandlerOfTheSameStatement) {
  for (std::int64_t v = 1; v <= 3; ++v) ok(db().execute("INSERT INTO t (v) VALUES (?)", {v}));
  std::int64_t pairs = 0;
  const char* sql = "SELECT v FROM t ORDER BY v";
  // Inner and outer query have the same text. If both ran on one cached statement, the inner run
  // would move the outer one's cursor; three outer rows times three inner ones make nine.
  ok(db().query(sql, {}, [&](const Row&) { ok(db().query(sql, {}, [&](const Row&) { ++pairs; })); }));
  EXPECT_EQ(pairs, 9);
}

TEST_F(DatabaseTest, ManyDistinctStatementsStillRun) {
  for (int i = 0; i < 200; ++i) {
    const std::string sql = "SELECT " + std::to_string(i);
    auto rows = ok(db().fetch_all(sql));
    ASSERT_EQ(std::get<std::int64_t>(rows.at(0).at(0)), i);
  }
  // The first text again, after 199 others: its answer must be right whether or not its statement
  // is still cached.
  EXPECT_EQ(std::get<std::int64_t>(ok(db().fetch_all("SELECT 0")).at(0).at(0)), 0);
}

TEST_F(DatabaseTest, BoundTextIsReleasedAfterTheCall) {
  {
    // The string dies at the closing brace, so a binding kept after the call would refer to freed
    // memory.
    std::string temporary = "borrowed";
    ok(db().execute("INSERT INTO t (v) VALUES (?)", {std::string_view(temporary)}));
  }
  // Rerunning the cached statement must not see the old binding.
  EXPECT_EQ(error_of(db().execute("INSERT INTO t (v) VALUES (?)", {})),
            "the statement takes 1 values but 0 were given: INSERT INTO t (v) VALUES (?)");
}

TEST_F(DatabaseTest, SecondConnectionWaitsForTheWriteLock) {
  Database other = ok(Database::open(dir_.path() / "test.db"));
  // IMMEDIATE takes the write lock at once, before the other thread starts.
  ok(db().execute_script("BEGIN IMMEDIATE; INSERT INTO t (v) VALUES (1)"));

  std::promise<void> started;
  auto writer = std::async(std::launch::async, [&] {
    // Tells only that the thread is running. The commit may come before or during its insert, and
    // both orders must end with two rows.
    started.set_value();
    return other.execute("INSERT INTO t (v) VALUES (2)");
  });
  started.get_future().wait();
  ok(db().execute_script("COMMIT"));

  Result<Change> written = writer.get();
  EXPECT_TRUE(written) << (written ? "" : written.error().message);
  EXPECT_EQ(std::get<std::int64_t>(ok(db().fetch_all("SELECT COUNT(*) FROM t")).at(0).at(0)), 2);
}

// SQLite creates a missing file but not a missing folder.
TEST(DatabaseOpen, FolderThatDoesNotExistIsAnError) {
  TempDir dir;
  EXPECT_EQ(error_of(Database::open(dir.path() / "missing" / "test.db")), "unable to open database file");
}

TEST(DatabaseOpen, MovedConnectionKeepsWorking) {
  TempDir dir;
  Database first = ok(Database::open(dir.path() / "a.db"));
  ok(first.execute("CREATE TABLE t (v)"));
  Database second = std::move(first);
  ok(second.execute("INSERT INTO t VALUES (?)", {std::string_view("x")}));
  EXPECT_EQ(ok(second.fetch_all("SELECT v FROM t")).at(0).at(0), Value(std::string("x")));
}

// A migrated library in its own folder with `schema` added once open.
Database library_with(const std::filesystem::path& folder, const char* schema) {
  Database db = ok(Database::open(ok(open_and_migrate(folder, kDatabaseUrl, migration_list()))));
  ok(db.execute_script(schema));
  return db;
}

// Fits the function pointer of the cases below. Only success or the error matters, so the list
// itself is dropped.
Status list_collections(Database& db) {
  auto listed = PromptStore(db).list_collections();
  if (!listed) return listed.error();
  return {};
}

Status add_prompt(Database& db) {
  auto added = PromptStore(db).create_prompt("title", "body", std::nullopt);
  if (!added) return added.error();
  return {};
}

// Counts with plain SQL instead of PromptStore, to see what is really in the file.
std::int64_t prompts_in(Database& db) { return std::get<std::int64_t>(ok(db.fetch_all("SELECT COUNT(*) FROM prompts")).at(0).at(0)); }

// A statement that would never end (a view or a trigger of a hostile file)
// is stopped at its limit, whether that is a whole call's deadline or each
// statement's own budget; the call fails with a text a person can act on,
// nothing is written, and the connection serves on.
TEST(DatabaseTimeLimit, AStatementThatNeverEndsIsStoppedAtItsLimit) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kBudget{200};
  struct Case {
    const char* name;
    const char* schema;
    Status (*call)(Database&);
  };
  const Case cases[] = {
      {"collections replaced by an endless view", corvella::testing::kEndlessCollectionsView, list_collections},
      {"an endless trigger on adding a prompt", corvella::testing::kEndlessInsertTrigger, add_prompt},
  };
  int folder = 0;
  for (const Case& c : cases) {
    for (const bool whole_call : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (whole_call ? ", the call's deadline" : ", each statement's budget"));
      TempDir dir;
      Database db = library_with(dir.path() / std::to_string(++folder), c.schema);
      // Taken before the limit is set, so the time measured below cannot come out shorter than the
      // budget.
      const auto began = Clock::now();
      // The budget is set in both runs. With whole_call there is also a deadline at the same
      // distance, 200 ms from the start.
      db.limit_statements({kBudget, whole_call ? std::optional(began + kBudget) : std::nullopt});
      const Status stopped = c.call(db);
      ASSERT_FALSE(stopped.ok());
      EXPECT_GE(Clock::now() - began, kBudget);
      EXPECT_EQ(stopped.error().message,
                "The library took longer than 200 ms to answer, so the call was stopped. The file may be damaged or "
                "hold something Corvella did not make; if this happens again, restore a backup (corvella "
                "restore-backup).");
      // Lifts the limits first: the deadline has passed by now and could stop the checks that
      // follow.
      db.limit_statements({});
      EXPECT_EQ(prompts_in(db), 0);
      ok(db.execute("INSERT INTO tags (name) VALUES ('still served')"));
    }
  }
}

// SQLite has one progress handler per connection: the start's integrity
// check takes its own budget on it and gives the connection's limit back.
TEST(DatabaseTimeLimit, TheIntegrityCheckKeepsTheConnectionsLimit) {
  TempDir dir;
  Database db = library_with(dir.path(), corvella::testing::kEndlessCollectionsView);
  db.limit_statements({std::chrono::milliseconds(300), std::nullopt});
  ok(check_integrity(db));
  EXPECT_EQ(db.statement_limit().budget, std::chrono::milliseconds(300));
  // Reading the limit back shows only that it is recorded; this call shows that it still stops a
  // statement.
  const Status stopped = list_collections(db);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().message.rfind("The library took longer than 300 ms to answer", 0), 0u)
      << stopped.error().message;
}

// cut_short() (a quit) stops what runs and the rest of its call with its own
// text; a later call runs under its own limit unless the cut covers every
// later call.
TEST(DatabaseTimeLimit, ACutShortStopsTheCallAndOnlyWhenAskedTheCallsAfterIt) {
  // Shorter than the 400 ms budget below, so the cut should strike before the budget does, and the
  // message tells which one it was.
  constexpr std::chrono::milliseconds kGrace{100};
  const std::string closing = "The library is closing: the call was stopped before it ended";
  struct Case {
    bool every_later_call;
    const char* later_call_ends_with;
  };
  const Case cases[] = {{false, "The library took longer than 400 ms"}, {true, "The library is closing"}};
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.every_later_call ? "every later call" : "the call running now");
    TempDir dir;
    Database db = library_with(dir.path() / std::to_string(++folder), corvella::testing::kEndlessCollectionsView);
    const CallLimits limits{std::nullopt, {std::chrono::milliseconds(400), std::nullopt}};
    db.begin_call(limits);
    // Comes after begin_call(), so there is a call to cut, though none of its statements has run
    // yet.
    db.cut_short(kGrace, c.every_later_call);
    Status first = list_collections(db);
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().message, closing);
    // The rest of the same call is cut too.
    Status second = list_collections(db);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, closing);
    db.end_call();

    db.begin_call(limits);
    // Must succeed in both cases: even when the cut covers later calls, this short count still
    // gets its answer, and the endless view is what gets stopped.
    EXPECT_EQ(prompts_in(db), 0);
    Status later = list_collections(db);
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error().message.rfind(c.later_call_ends_with, 0), 0u) << later.error().message;
    db.end_call();
  }
}

}  // namespace
}  // namespace corvella::store::testing
