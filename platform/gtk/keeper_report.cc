/*
 * Parses a byte stream that may arrive in pieces into a process id, the last step reached and an
 * outcome. add() holds bytes it cannot use yet in unread_; after a failure byte the same buffer
 * gathers the message that ended() returns, while timed_out() words its answer from the last step.
 */
#include "platform/gtk/keeper_report.h"

#include <cstdlib>

namespace corvella::platform {

void KeeperReport::add(std::string_view bytes) {
  unread_ += bytes;
  // A failure's message is the rest of the report, whatever bytes it holds.
  while (!failed_ && !kept_ && !unread_.empty()) {
    const char step = unread_.front();
    if (step == 'P') {
      const std::size_t end = unread_.find('\n');
      // Without its newline the number may be incomplete, so it waits in unread_: "P12" and then
      // "34\n" give 1234.
      if (end == std::string::npos) return;
      keeper_ = std::atol(unread_.c_str() + 1);
      unread_.erase(0, end + 1);
      continue;
    }
    unread_.erase(0, 1);
    if (step == kKeeperRead || step == kKeeperFilled) {
      last_step_ = step;
    } else if (step == kKeeperKept) {
      kept_ = true;
    } else {
      failed_ = step == kKeeperFailed;
      if (!failed_) unread_.clear();  // not the keeper's report: read as a death
      return;
    }
  }
}

Error KeeperReport::ended() const {
  // A failure byte with no text after it gets the general message below.
  if (failed_ && !unread_.empty()) return Error{unread_};
  return Error{"the clipboard process ended before it took the clipboard; nothing was copied"};
}

Error KeeperReport::timed_out(std::chrono::seconds limit) const {
  const std::string within = " within " + std::to_string(limit.count()) + " s; nothing was copied";
  switch (last_step_) {
    case kKeeperRead:
      return Error{"the clipboard answered, but filling the text did not finish" + within};
    case kKeeperFilled:
      return Error{"the text was ready, but the X server did not hand Corvella the clipboard" + within};
    default:
      return Error{"the clipboard did not answer" + within};
  }
}

}  // namespace corvella::platform
