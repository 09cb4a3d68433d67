/*
 * Tests the moved clock through SQL, through the store's time stamps and by calling the VFS
 * entries directly. The fixture installs the clock first and opens its database afterwards. The
 * offset belongs to the process and cannot be set back, so each test works from the offset it
 * finds and none expects zero.
 */
#include "tests/support/test_clock.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

using namespace std::chrono_literals;
using corvella::testing::advance_test_clock;
using corvella::testing::install_test_clock;
using corvella::testing::test_clock_offset;

std::int64_t real_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class TestClockTest : public StoreTest {
 protected:
  void SetUp() override {
    // Before the fixture opens its database, as the harness does.
    ok(install_test_clock());
    // A connection keeps the VFS it was opened with, so a database opened before the installation
    // would go on reading the real time.
    StoreTest::SetUp();
  }

  std::int64_t sql_seconds() {
    auto rows = ok(db().fetch_all("SELECT CAST(strftime('%s', 'now') AS INTEGER)"));
    return std::get<std::int64_t>(rows.at(0).at(0));
  }
};

TEST_F(TestClockTest, SqlNowIsRealTimePlusTheOffset) {
  // Advancing by zero is allowed and just reads the offset.
  const auto before = ok(advance_test_clock(0ms));
  EXPECT_EQ(before, test_clock_offset());
  const auto start = real_seconds();
  // Two seconds of slack cover the rounding to whole seconds and the time between the two
  // readings.
  EXPECT_NEAR(sql_seconds() - start, before.count() / 1000, 2);

  const auto after = ok(advance_test_clock(36h));
  EXPECT_EQ(after, before + 36h);
  EXPECT_NEAR(sql_seconds() - real_seconds(), after.count() / 1000, 2);
}

TEST_F(TestClockTest, AStampAfterAnAdvanceIsNewerWithoutWaiting) {
  const auto first = ok(store().create_prompt("first", "body", std::nullopt));
  // datetime('now') writes whole seconds, so a shorter step could leave both stamps equal.
  ok(advance_test_clock(1s));
  const auto second = ok(store().create_prompt("second", "body", std::nullopt));
  const auto a = ok(store().get_prompt(first));
  const auto b = ok(store().get_prompt(second));
  ASSERT_TRUE(a && b);
  // Text stamps compare in time order.
  EXPECT_LT(a->updated_at, b->updated_at);
}

TEST_F(TestClockTest, OnlyMovesForward) {
  const auto before = test_clock_offset();
  // Refused before the offset is touched, which the last line checks.
  const auto moved = advance_test_clock(-1ms);
  ASSERT_FALSE(moved);
  EXPECT_NE(moved.error().message.find("only moves forward"), std::string::npos) << moved.error().message;
  EXPECT_EQ(test_clock_offset(), before);
}

TEST_F(TestClockTest, IsTheDefaultAndBothTimeEntriesAgree) {
  ok(install_test_clock());  // a second call changes nothing
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  ASSERT_NE(vfs, nullptr);
  // Must match the name the clock registers under.
  EXPECT_STREQ(vfs->zName, "corvella-test-clock");
  ok(advance_test_clock(90min));
  sqlite3_int64 ms = 0;
  double days = 0;
  // Called directly, so this needs a wrapped VFS of version 2 or later; for an older one the
  // wrapper leaves the entry unset.
  ASSERT_EQ(vfs->xCurrentTimeInt64(vfs, &ms), SQLITE_OK);
  ASSERT_EQ(vfs->xCurrentTime(vfs, &days), SQLITE_OK);
  // The entries read the clock one after the other, hence a tolerance of 2,000 ms instead of
  // equality.
  EXPECT_NEAR(days * 86'400'000.0, static_cast<double>(ms), 2'000.0);
  // Julian day 2440587.5 is the Unix epoch.
  const double unix_ms = static_cast<double>(ms) - 2440587.5 * 86'400'000.0;
  EXPECT_NEAR(unix_ms / 1000.0 - static_cast<double>(real_seconds()), test_clock_offset().count() / 1000.0, 2.0);
}

TEST_F(TestClockTest, FilesGoThroughTheWrappedVfsUnchanged) {
  // WAL keeps a log and a shared-memory file beside the database, so more kinds of file access
  // pass through the wrapper.
  ok(db().execute_script("PRAGMA journal_mode = WAL"));
  ok(store().create_prompt("kept", "across a reopen", std::nullopt));
  // The store goes before the connection it was built on. Closing and reopening shows that the row
  // comes from the file.
  store_.reset();
  database_.reset();
  database_.emplace(ok(Database::open(file())));
  auto rows = ok(database_->fetch_all("SELECT title, body FROM prompts"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<std::string>(rows[0][0]), "kept");
  EXPECT_EQ(std::get<std::string>(rows[0][1]), "across a reopen");
}

}  // namespace
}  // namespace corvella::store::testing
