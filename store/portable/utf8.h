// Line numbers for the messages about imported files; the UTF-8 checks
// themselves are common/utf8.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace corvella::store::portable {

using corvella::first_invalid_utf8;
using corvella::utf8_sequence_length;

// The 1-based line of a byte offset: one more than the line feeds before it.
int line_of(std::string_view text, std::size_t offset);

// The text in double quotes for a message, cut after 40 bytes (on a
// character's start) with "…": a bad value is named, not copied whole.
std::string quoted_excerpt(std::string_view text);

}  // namespace corvella::store::portable
