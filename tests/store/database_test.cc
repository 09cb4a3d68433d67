#include "store/database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_.emplace(ok(Database::open(dir_.path() / "test.db")));
    ok(db().execute_script("CREATE TABLE t (v)"));
  }
  Database& db() { return *database_; }

  TempDir dir_;
  std::optional<Database> database_;
};

TEST_F(DatabaseTest, ValuesRoundTripUnchanged) {
  const std::string with_nuls("a\0b\0", 4);
  const Blob bytes = {0x00, 0xff, 0x10};
  struct Case {
    const char* name;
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
  EXPECT_EQ(ok(db().execute("UPDATE t SET v = 2 WHERE v = ?", {std::int64_t{1}})).rows_affected, 2);
}

TEST_F(DatabaseTest, RowsComeWithTheirColumnNames) {
  ok(db().execute("INSERT INTO t (v) VALUES (7)"));
  std::vector<std::string> names;
  ok(db().query("SELECT COUNT(*) as count, v FROM t", {}, [&](const Row& row) {
    for (int i = 0; i < row.size(); ++i) names.emplace_back(row.name(i));
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"count", "v"}));
}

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
  Database other = ok(Database::open(db().file()));
  ok(other.execute_script("BEGIN EXCLUSIVE; INSERT INTO t (v) VALUES (7)"));
  using Clock = std::chrono::steady_clock;

  auto started = Clock::now();
  const std::string error = error_of(db().execute("INSERT INTO t (v) VALUES (1)"));
  const auto waited = Clock::now() - started;
  EXPECT_EQ(error.rfind("The library is busy: another program is using ", 0), 0u) << error;
  EXPECT_GE(waited, kLockWait);
  EXPECT_LT(waited, kLockWait + std::chrono::seconds(3));

  // A deadline already passed: no wait at all beyond one look.
  db().wait_for_locks_until(Clock::now());
  started = Clock::now();
  EXPECT_FALSE(db().execute("INSERT INTO t (v) VALUES (2)"));
  EXPECT_LT(Clock::now() - started, kLockWait);
  db().wait_for_locks_until(std::nullopt);

  ok(other.execute_script("ROLLBACK"));
  ok(db().execute("INSERT INTO t (v) VALUES (3)"));
}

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
  ok(db().query(sql, {}, [&](const Row&) { ok(db().query(sql, {}, [&](const Row&) { ++pairs; })); }));
  EXPECT_EQ(pairs, 9);
}

TEST_F(DatabaseTest, ManyDistinctStatementsStillRun) {
  for (int i = 0; i < 200; ++i) {
    const std::string sql = "SELECT " + std::to_string(i);
    auto rows = ok(db().fetch_all(sql));
    ASSERT_EQ(std::get<std::int64_t>(rows.at(0).at(0)), i);
  }
  EXPECT_EQ(std::get<std::int64_t>(ok(db().fetch_all("SELECT 0")).at(0).at(0)), 0);
}

TEST_F(DatabaseTest, BoundTextIsReleasedAfterTheCall) {
  {
    std::string temporary = "borrowed";
    ok(db().execute("INSERT INTO t (v) VALUES (?)", {std::string_view(temporary)}));
  }
  // Rerunning the cached statement must not see the old binding.
  EXPECT_EQ(error_of(db().execute("INSERT INTO t (v) VALUES (?)", {})),
            "the statement takes 1 values but 0 were given: INSERT INTO t (v) VALUES (?)");
}

TEST_F(DatabaseTest, SecondConnectionWaitsForTheWriteLock) {
  Database other = ok(Database::open(dir_.path() / "test.db"));
  ok(db().execute_script("BEGIN IMMEDIATE; INSERT INTO t (v) VALUES (1)"));

  std::promise<void> started;
  auto writer = std::async(std::launch::async, [&] {
    started.set_value();
    return other.execute("INSERT INTO t (v) VALUES (2)");
  });
  started.get_future().wait();
  ok(db().execute_script("COMMIT"));

  Result<Change> written = writer.get();
  EXPECT_TRUE(written) << (written ? "" : written.error().message);
  EXPECT_EQ(std::get<std::int64_t>(ok(db().fetch_all("SELECT COUNT(*) FROM t")).at(0).at(0)), 2);
}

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

}  // namespace
}  // namespace corvella::store::testing
