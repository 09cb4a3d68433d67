// UTF-8 checks for text that comes from outside (files, standard input):
// the pages' JSON cannot carry anything else.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvella {

// The byte offset of the first byte that does not start or continue a valid
// UTF-8 character (overlong forms, surrogates and values past U+10FFFF are
// invalid); none when the whole text is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

inline bool is_valid_utf8(std::string_view text) { return !first_invalid_utf8(text); }

}  // namespace corvella
