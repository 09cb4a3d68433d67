// The start of a prompt's body that lists carry instead of the whole body.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvella::store {

// At least this many bytes of the trimmed body travel, so its first line is
// there up to the longest title or preview a page cuts from it.
inline constexpr std::size_t kBodyHeadBytes = 512;

// The body without its leading white space (as JavaScript's String.trim sees
// it), cut after kBodyHeadBytes at the first character that is not white
// space or is a line feed, never inside a UTF-8 character. So the head,
// trimmed, starts like the trimmed body, and its first line is the body's
// first line whenever that line ends within kBodyHeadBytes. A byte that is
// not part of valid UTF-8 counts as one character that is not white space.
std::string_view body_head(std::string_view body);

}  // namespace corvella::store
