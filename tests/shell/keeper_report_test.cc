// The command line's clipboard keeper reports its steps; a copy that runs
// out of time names the step that held it, and a failure its own reason.
#include "platform/gtk/keeper_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvella::platform {
namespace {

TEST(KeeperReportTest, ATimeOutNamesTheStepThatDidNotEnd) {
  struct Case {
    std::vector<std::string> chunks;  // as they arrive on the pipe
    const char* message;
  };
  const Case cases[] = {
      {{}, "the clipboard did not answer within 10 s; nothing was copied"},
      {{"P4242\n"}, "the clipboard did not answer within 10 s; nothing was copied"},
      {{"P42", "42\nR"}, "the clipboard answered, but filling the text did not finish within 10 s; nothing was copied"},
      {{"P4242\nR", "F"},
       "the text was ready, but the X server did not hand Corvella the clipboard within 10 s; nothing was copied"},
  };
  for (const Case& c : cases) {
    KeeperReport report;
    for (const auto& chunk : c.chunks) report.add(chunk);
    EXPECT_FALSE(report.kept());
    EXPECT_EQ(report.timed_out(std::chrono::seconds(10)).message, c.message);
  }
}

TEST(KeeperReportTest, TheKeepersPidItsSuccessAndItsReasons) {
  KeeperReport kept;
  for (const char* chunk : {"P1", "234\n", "R", "FK"}) kept.add(chunk);
  EXPECT_EQ(kept.keeper(), 1234);
  EXPECT_TRUE(kept.kept());

  // A reason is the rest of the report, bytes that look like steps included.
  KeeperReport failed;
  for (const char* chunk : {"P7\nRE", "the filled text is too long (", "R, F and K)"}) failed.add(chunk);
  EXPECT_FALSE(failed.kept());
  EXPECT_EQ(failed.keeper(), 7);
  EXPECT_EQ(failed.ended().message, "the filled text is too long (R, F and K)");

  for (const char* report : {"", "P7\n", "P7\nRF", "P7\nX?"}) {
    KeeperReport died;
    died.add(report);
    EXPECT_FALSE(died.kept()) << report;
    EXPECT_EQ(died.ended().message, "the clipboard process ended before it took the clipboard; nothing was copied") << report;
  }
}

}  // namespace
}  // namespace corvella::platform
