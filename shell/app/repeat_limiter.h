// A warning that something outside may cause again and again (a client that
// keeps handing over useless command lines): the first few are logged as
// they come, then only a count, at most once per interval.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace corvella {

class RepeatLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `line` is logged for each of the first `burst` occurrences (the last of
  // them says that more are only counted); after that "<counted>: N more in
  // the last S s" goes out at most once per `interval`. An interval with
  // none starts a new burst.
  RepeatLimiter(std::string line, std::string counted, std::size_t burst, std::chrono::seconds interval,
                Clock clock = std::chrono::steady_clock::now);

  // One more occurrence: the line to log now, if any.
  std::optional<std::string> occurred();
  // The count not told yet, for the end of the process.
  std::optional<std::string> untold();

 private:
  std::string count_line(std::chrono::steady_clock::time_point now);

  std::string line_;
  std::string counted_;
  std::size_t burst_;
  std::chrono::seconds interval_;
  Clock clock_;
  std::size_t told_ = 0;     // lines logged in this burst
  std::size_t pending_ = 0;  // occurrences counted but not logged yet
  std::chrono::steady_clock::time_point last_logged_{};
};

}  // namespace corvella
