// UTF-8 checks and cuts for imported files and exported file names.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvella::store::portable {

// The length of the well-formed UTF-8 sequence starting at text[at], or 0 when
// the bytes there are not one (overlong forms and surrogates included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The offset of the first byte that is not part of well-formed UTF-8, or none.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// The 1-based line of a byte offset: one more than the line feeds before it.
int line_of(std::string_view text, std::size_t offset);

}  // namespace corvella::store::portable
