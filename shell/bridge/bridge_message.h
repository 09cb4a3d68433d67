// Reading a page's bridge message without trusting it: the size and nesting
// limits are checked in one linear pass before anything recursive runs (the
// parsed tree is copied, printed and freed recursively), and the id is
// recovered from text the JSON parser refuses, so such a call is still answered.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace corvella {

// No call of ours nests deeper than four levels ({"args":{"tag_ids":[1]}});
// well below the depth at which recursion over the tree could exhaust a stack.
inline constexpr std::size_t kMaxMessageDepth = 32;
// Room for the longest prompt body the store takes, every character escaped.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024 * 1024;

struct MessageLimits {
  std::size_t max_bytes = kMaxMessageBytes;
  std::size_t max_depth = kMaxMessageDepth;
};

struct BridgeMessage {
  // The call's integer id, when one could be read: from the parsed message, or
  // from the text of one the parser or a limit refused.
  std::optional<nlohmann::json> id;
  // The parsed message (a JSON value, not always an object), or why it was refused.
  Result<nlohmann::json> parsed;
};

// Escaped lone surrogates ("\ud800" without its partner, as JSON.stringify
// writes them) are read as U+FFFD instead of refusing the whole message.
[[nodiscard]] BridgeMessage read_bridge_message(std::string_view text, const MessageLimits& limits = {});

// Where the number after the top-level "id" key sits in `text`, found without
// parsing (the last one, as the parser keeps the last of repeated keys).
struct TextSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};
[[nodiscard]] std::optional<TextSpan> find_message_id(std::string_view text);

}  // namespace corvella
