// UTF-8 checks for text that comes from outside (files, standard input,
// file names): the pages' JSON cannot carry anything else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvella {

// The length of the well-formed UTF-8 sequence starting at text[at], or 0 when
// the bytes there are not one (overlong forms, surrogates and values past
// U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The offset of the first byte that is not part of well-formed UTF-8, or none.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

inline bool is_valid_utf8(std::string_view text) { return !first_invalid_utf8(text); }

// The text with each byte that is not well-formed UTF-8 replaced by U+FFFD,
// for showing a name that came from outside (a file name) in a page.
std::string to_valid_utf8(std::string_view text);

}  // namespace corvella
