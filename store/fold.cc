/*
 * Folds UTF-8 text to UTF-32 for comparison, one decoded character at a time. ASCII takes a short
 * path; other characters are decomposed through ICU, lose their non-spacing marks and are case
 * folded. Both public fold functions share one template, which records byte offsets only when
 * asked.
 */
#include "store/fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace corvella::store {
namespace {

// Looked up once and then shared; ICU owns the instance. A failed lookup is remembered as null,
// and append_folded() then folds case but keeps accents on precomposed letters.
const icu::Normalizer2* decomposer() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? nfd : nullptr;
  }();
  return instance;
}

// Full case folding of one character ("ß" gives "ss"), appended.
void append_case_folded(char32_t c, std::u32string& out) {
  UChar source[2] = {0, 0};
  int32_t length = 0;
  UBool error = false;
  U16_APPEND(source, length, 2, c, error);
  UChar folded[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t folded_length = u_strFoldCase(folded, 8, source, length, U_FOLD_CASE_DEFAULT, &status);
  // A character that cannot be encoded or folded is kept as it is instead of being lost.
  if (U_FAILURE(status) || error) {
    out.push_back(c);
    return;
  }
  for (int32_t i = 0; i < folded_length;) {
    UChar32 unit;
    U16_NEXT(folded, i, folded_length, unit);
    out.push_back(static_cast<char32_t>(unit));
  }
}

// Accents go: the character's canonical decomposition without its combining marks.
void append_folded(char32_t c, std::u32string& out) {
  if (c < 0x80) {
    out.push_back(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return;
  }
  // A mark standing alone adds nothing, so "e" followed by U+0301 folds like the single character
  // "é".
  if (u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK) return;
  icu::UnicodeString decomposed;
  const icu::Normalizer2* nfd = decomposer();
  // False also means the character has no decomposition, as with "ß", which goes straight to case
  // folding.
  if (nfd == nullptr || !nfd->getDecomposition(static_cast<UChar32>(c), decomposed)) {
    append_case_folded(c, out);
    return;
  }
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 part = decomposed.char32At(i);
    i += U16_LENGTH(part);
    if (u_charType(part) != U_NON_SPACING_MARK) append_case_folded(static_cast<char32_t>(part), out);
  }
}

template <bool kOffsets>
void fold_into(std::string_view text, std::u32string& chars, std::vector<std::uint32_t>* source) {
  chars.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t at = 0; at < length;) {
    const int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) c = 0xFFFD;
    const std::size_t before = chars.size();
    append_folded(static_cast<char32_t>(c), chars);
    // Adds one offset per character just appended, possibly none: "aß" gives the characters a, s,
    // s and, with the closing entry below, the offsets 0, 1, 1, 3.
    if constexpr (kOffsets) source->insert(source->end(), chars.size() - before, static_cast<std::uint32_t>(start));
  }
  if constexpr (kOffsets) source->push_back(static_cast<std::uint32_t>(text.size()));
}

}  // namespace

FoldedText fold_with_offsets(std::string_view text) {
  FoldedText folded;
  folded.source.reserve(text.size() + 1);
  fold_into<true>(text, folded.chars, &folded.source);
  return folded;
}

std::u32string fold(std::string_view text) {
  std::u32string chars;
  fold_into<false>(text, chars, nullptr);
  return chars;
}

bool is_word_char(char32_t c) {
  // Accepts upper case as well, so unfolded text works too; an underscore separates words.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return u_isalnum(static_cast<UChar32>(c));
}

}  // namespace corvella::store
