// Text folded for matching: Unicode full case folding and accents removed, so
// "CAFÉ", "Cafe" and "café" read alike, and "STRASSE" and "straße".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::store {

// Folded characters, each with the byte offset in the original text of the
// character it came from; `source` has one more entry, the text's length.
// A character that folds to several ("ß" to "ss") gives each the same offset.
struct FoldedText {
  std::u32string chars;
  std::vector<std::uint32_t> source;
};

// Bytes that are not well-formed UTF-8 fold to U+FFFD, one per byte.
FoldedText fold_with_offsets(std::string_view text);

// The same characters without the offsets: what a search compares.
std::u32string fold(std::string_view text);

// Letters and digits (after folding) make words; anything else separates them.
bool is_word_char(char32_t c);

}  // namespace corvella::store
