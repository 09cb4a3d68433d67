// How one typed word matches one field of a prompt, and how a search text
// splits into words. Text on both sides is folded (fold.h) first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::store {

// Better matches compare greater. Everything the plain substring search finds
// is at least `substring`, so it always ranks above a fuzzy-only match.
enum class MatchClass : std::uint8_t { none = 0, fuzzy, substring, word_start, prefix, exact };

struct TermMatch {
  MatchClass match = MatchClass::none;
  // Within a class, higher is better: 0 to 99.
  int quality = 0;
};

// The word's match in the field: the whole field, its start, the start of a
// word in it, anywhere in it, or its characters in order with gaps (scored as
// fzy does: word starts and runs of characters gain, gaps cost). With
// `positions`, the matched characters' indexes in the field, in order.
// Without `score_fuzzy` a fuzzy match is told but not scored (quality 0):
// the cheap first look of a search over every title.
TermMatch match_term(std::u32string_view term, std::u32string_view field,
                     std::vector<std::uint32_t>* positions = nullptr, bool score_fuzzy = true);

// Fuzzy matching stops at fields this long: past it a scattered match means little.
inline constexpr std::size_t kFuzzyFieldLimit = 512;

// A search text as words: split on white space; text in double quotes is one
// word with its spaces (an unclosed quote runs to the end).
struct SearchWords {
  std::vector<std::string> typed;      // as typed, for the text index
  std::vector<std::u32string> folded;  // as matched
  // The folded words joined by single spaces: what a title must equal to be
  // an exact match, and the key of what was picked for this search.
  std::u32string whole;
  std::string key;  // `whole` in UTF-8
};

// At most this many words take part; more narrow nothing a person would notice.
inline constexpr std::size_t kMaxSearchWords = 16;

SearchWords split_search(std::string_view text);

// The folded text with runs of white space made one space and trimmed.
std::u32string collapse_spaces(std::u32string_view text);

std::string to_utf8(std::u32string_view text);

// The characters a text holds, a bit for each (shared by some): a term with
// a bit its field lacks cannot match it, so that field needs no look.
std::uint64_t character_bits(std::u32string_view text);
inline bool may_match(std::uint64_t term_bits, std::uint64_t field_bits) { return (term_bits & ~field_bits) == 0; }

}  // namespace corvella::store
