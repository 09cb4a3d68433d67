// The limit on a warning that a client outside can cause without end, on a
// clock the test moves.
#include "shell/app/repeat_limiter.h"

#include <gtest/gtest.h>

namespace corvella::testing {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

class RepeatLimiterTest : public ::testing::Test {
 protected:
  // Occurrences at the given offsets from the start; the lines logged, by offset.
  std::vector<std::string> occur_at(const std::vector<std::chrono::milliseconds>& offsets) {
    std::vector<std::string> logged;
    for (auto offset : offsets) {
      now_ = Time{} + offset;
      if (auto line = limiter_.occurred()) logged.push_back(std::to_string(offset.count()) + ": " + *line);
    }
    return logged;
  }

  Time now_{};
  RepeatLimiter limiter_{"Ignored one", "Ignored them", 3, 10s, [this] { return now_; }};
};

TEST_F(RepeatLimiterTest, AFloodGetsAFewLinesThenOneCountPerInterval) {
  std::vector<std::chrono::milliseconds> flood;
  // 4,800 a second for 25 s, as the misbehaving client sent them.
  for (int i = 0; i < 120'000; ++i) flood.push_back(std::chrono::milliseconds(i * 25 / 120));
  ASSERT_EQ(flood.back(), 24'999ms);
  EXPECT_EQ(occur_at(flood), (std::vector<std::string>{
                                 "0: Ignored one",
                                 "0: Ignored one",
                                 "0: Ignored one (more are counted, one line per 10 s)",
                                 "10000: Ignored them: 47998 more in the last 10 s",
                                 "20000: Ignored them: 48000 more in the last 10 s",
                             }));
  // What came after the last count is told at the end, once.
  EXPECT_EQ(limiter_.untold(), "Ignored them: 23999 more in the last 4 s");
  EXPECT_EQ(limiter_.untold(), std::nullopt);
}

TEST_F(RepeatLimiterTest, OccasionalOnesAreEachLoggedAndAQuietIntervalStartsANewBurst) {
  struct Case {
    const char* what;
    std::vector<std::chrono::milliseconds> offsets;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"far apart", {0s, 11s, 22s, 33s, 44s},
       {"0: Ignored one", "11000: Ignored one", "22000: Ignored one (more are counted, one line per 10 s)",
        "33000: Ignored one", "44000: Ignored one"}},
      {"a burst, then quiet", {0s, 1s, 2s, 3s, 4s, 30s, 31s},
       // The two counted ones go out with the next occurrence after the interval.
       {"0: Ignored one", "1000: Ignored one", "2000: Ignored one (more are counted, one line per 10 s)",
        "30000: Ignored them: 3 more in the last 28 s"}},
      {"a burst, a count, then quiet", {0s, 1s, 2s, 3s, 12s, 40s},
       {"0: Ignored one", "1000: Ignored one", "2000: Ignored one (more are counted, one line per 10 s)",
        "12000: Ignored them: 2 more in the last 10 s", "40000: Ignored one"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    limiter_ = RepeatLimiter{"Ignored one", "Ignored them", 3, 10s, [this] { return now_; }};
    EXPECT_EQ(occur_at(c.offsets), c.logged);
  }
}

TEST_F(RepeatLimiterTest, NothingUntoldWhenEveryOneWasLogged) {
  (void)occur_at({0s, 1s});
  EXPECT_EQ(limiter_.untold(), std::nullopt);
}

}  // namespace
}  // namespace corvella::testing
