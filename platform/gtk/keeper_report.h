// The command line's clipboard keeper reports each step to the command that
// started it, so a copy that does not finish in time can say which step held
// it: reading the clipboard, making the text, or taking the clipboard.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvella::platform {

// Sent by the keeper in this order: "P<its pid>\n"; kKeeperRead once it has
// the clipboard's text; kKeeperFilled once the text is made; kKeeperKept once
// it owns the clipboard. kKeeperFailed and a message instead, at any step.
inline constexpr char kKeeperRead = 'R';
inline constexpr char kKeeperFilled = 'F';
inline constexpr char kKeeperKept = 'K';
inline constexpr char kKeeperFailed = 'E';

class KeeperReport {
 public:
  // Bytes as they arrive on the pipe.
  void add(std::string_view bytes);
  // The keeper's pid once it has said it, else 0.
  long keeper() const { return keeper_; }
  // It owns the clipboard: the copy is done.
  bool kept() const { return kept_; }
  // The answer once the pipe has closed without kept(): the keeper's own
  // message, or that it ended first.
  Error ended() const;
  // The answer when `limit` ran out first, naming the step that did not end.
  Error timed_out(std::chrono::seconds limit) const;

 private:
  std::string unread_;
  long keeper_ = 0;
  char last_step_ = 0;
  bool kept_ = false;
  bool failed_ = false;
};

}  // namespace corvella::platform
