/*
 * Picks a full line, a count line or silence for an occurrence, from the lines told, the
 * occurrences pending and the time of the last line.
 */
#include "shell/app/repeat_limiter.h"

#include <utility>

namespace corvella {

RepeatLimiter::RepeatLimiter(std::string line, std::string counted, std::size_t burst, std::chrono::seconds interval,
                             Clock clock)
    : line_(std::move(line)), counted_(std::move(counted)), burst_(burst), interval_(interval), clock_(std::move(clock)) {}

std::optional<std::string> RepeatLimiter::occurred() {
  const auto now = clock_();
  const bool interval_over = told_ == 0 || now - last_logged_ >= interval_;
  // A used-up burst starts afresh only with nothing pending, so a count still owed is told first.
  if (pending_ == 0 && told_ >= burst_ && interval_over) told_ = 0;
  if (told_ < burst_) {
    ++told_;
    last_logged_ = now;
    if (told_ < burst_) return line_;
    return line_ + " (more are counted, one line per " + std::to_string(interval_.count()) + " s)";
  }
  // With a burst of 3 and 10 s, and lines at 0, 1 and 2 s: an occurrence at 5 s is silent, and one
  // at 13 s tells "2 more in the last 11 s".
  ++pending_;
  if (!interval_over) return std::nullopt;
  return count_line(now);
}

std::optional<std::string> RepeatLimiter::untold() {
  if (pending_ == 0) return std::nullopt;
  return count_line(clock_());
}

std::string RepeatLimiter::count_line(std::chrono::steady_clock::time_point now) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - last_logged_).count();
  std::string text = counted_ + ": " + std::to_string(pending_) + " more in the last " + std::to_string(seconds) + " s";
  pending_ = 0;
  last_logged_ = now;
  return text;
}

}  // namespace corvella
