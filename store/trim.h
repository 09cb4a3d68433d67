// White space trimming as the pages' JavaScript String.prototype.trim does it.
#pragma once

#include <string_view>

namespace corvella::store {

// Drops white space at both ends of UTF-8 text. White space is what JavaScript's
// trim() removes, so the store agrees with the pages: TAB, LF, VT, FF, CR,
// SPACE, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
// and U+FEFF. Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_white_space(std::string_view text);

}  // namespace corvella::store
