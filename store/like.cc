#include "store/like.h"

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace corvella::store {
namespace {

constexpr std::uint32_t kMatchAll = '%';
constexpr std::uint32_t kMatchOne = '_';

// The outcomes of SQLite's comparison. kNoWildcardMatch tells the callers up
// the recursion that no later start position can match either.
enum class Outcome { kMatch, kNoMatch, kNoWildcardMatch };

struct Wildcards {
  std::uint32_t match_all = kMatchAll;  // 0 when the escape character is "%"
  std::uint32_t match_one = kMatchOne;  // 0 when the escape character is "_"
};

// Payload bits carried by a UTF-8 lead byte 0xC0..0xFF, as SQLite reads them.
constexpr std::uint8_t kLeadBits[64] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

// Reads one character the way SQLite does, malformed input included: a lead
// byte absorbs every continuation byte that follows, a stray continuation byte
// stands for itself, and overlong forms, surrogates and U+FFFE/U+FFFF read as
// U+FFFD.
std::uint32_t read_utf8(const std::uint8_t*& z) {
  std::uint32_t c = *z++;
  if (c >= 0xc0) {
    c = kLeadBits[c - 0xc0];
    while ((*z & 0xc0) == 0x80) c = (c << 6) + (0x3f & *z++);
    if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
  }
  return c;
}

std::uint32_t read_char(const std::uint8_t*& z) { return *z < 0x80 ? *z++ : read_utf8(z); }

int count_chars(const std::uint8_t* z) {
  int count = 0;
  while (*z != 0) {
    if (*z++ >= 0xc0) {
      while ((*z & 0xc0) == 0x80) ++z;
    }
    ++count;
  }
  return count;
}

constexpr bool is_upper(std::uint32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(std::uint32_t c) { return c >= 'a' && c <= 'z'; }
constexpr std::uint32_t to_lower(std::uint32_t c) { return is_upper(c) ? c + 0x20 : c; }
constexpr std::uint32_t to_upper(std::uint32_t c) { return is_lower(c) ? c - 0x20 : c; }

// SQLite's LIKE comparison (noCase, no character sets), step for step.
Outcome compare(const std::uint8_t* pattern, const std::uint8_t* text, const Wildcards& wildcards,
                std::uint32_t escape) {
  const std::uint8_t* escaped = nullptr;  // just past the last escaped pattern character
  std::uint32_t c = 0;
  while ((c = read_char(pattern)) != 0) {
    if (c == wildcards.match_all) {
      // A run of "%" and "_": each "_" still takes one character.
      while ((c = read_char(pattern)) == wildcards.match_all ||
             (c == wildcards.match_one && wildcards.match_one != 0)) {
        if (c == wildcards.match_one && read_utf8(text) == 0) return Outcome::kNoWildcardMatch;
      }
      if (c == 0) return Outcome::kMatch;
      if (c == escape) {
        c = read_utf8(pattern);
        if (c == 0) return Outcome::kNoWildcardMatch;
      }
      // Try every place where the next pattern character occurs.
      if (c < 0x80) {
        const char stop[3] = {static_cast<char>(to_upper(c)), static_cast<char>(to_lower(c)), 0};
        while (true) {
          text += std::strcspn(reinterpret_cast<const char*>(text), stop);
          if (*text == 0) break;
          ++text;
          const Outcome outcome = compare(pattern, text, wildcards, escape);
          if (outcome != Outcome::kNoMatch) return outcome;
        }
      } else {
        std::uint32_t c2 = 0;
        while ((c2 = read_char(text)) != 0) {
          if (c2 != c) continue;
          const Outcome outcome = compare(pattern, text, wildcards, escape);
          if (outcome != Outcome::kNoMatch) return outcome;
        }
      }
      return Outcome::kNoWildcardMatch;
    }
    if (c == escape) {
      c = read_utf8(pattern);
      if (c == 0) return Outcome::kNoMatch;
      escaped = pattern;
    }
    const std::uint32_t c2 = read_char(text);
    if (c == c2) continue;
    if (c < 0x80 && c2 < 0x80 && to_lower(c) == to_lower(c2)) continue;
    if (c == wildcards.match_one && pattern != escaped && c2 != 0) continue;
    return Outcome::kNoMatch;
  }
  return *text == 0 ? Outcome::kMatch : Outcome::kNoMatch;
}

// A pattern "%...%literal%...%" whose literal is ASCII without wildcards.
struct SearchLiteral {
  bool fast = false;
  std::string folded;  // the literal with A-Z lowered
  std::string mask;    // 0x20 under letters: OR-ing it folds the text's byte
};

SearchLiteral analyse(const std::uint8_t* pattern) {
  const std::string_view text(reinterpret_cast<const char*>(pattern));
  SearchLiteral literal;
  if (text.empty() || text.front() != '%') return literal;
  const std::size_t begin = text.find_first_not_of('%');
  if (begin == std::string_view::npos) {  // only "%": everything matches
    literal.fast = true;
    return literal;
  }
  const std::size_t end = text.find_last_not_of('%') + 1;
  if (end == text.size()) return literal;
  for (std::size_t i = begin; i < end; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x80 || byte == kMatchAll || byte == kMatchOne) return literal;
    literal.folded.push_back(static_cast<char>(to_lower(byte)));
    literal.mask.push_back(is_upper(byte) || is_lower(byte) ? 0x20 : 0x00);
  }
  literal.fast = true;
  return literal;
}

bool matches_at(const std::uint8_t* text, const SearchLiteral& literal) {
  for (std::size_t i = 0; i < literal.folded.size(); ++i) {
    if ((text[i] | static_cast<std::uint8_t>(literal.mask[i])) != static_cast<std::uint8_t>(literal.folded[i])) {
      return false;
    }
  }
  return true;
}

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Checks the candidate starts given as bits (bit n: start at `base` + n).
std::size_t first_match(const std::uint8_t* text, std::size_t base, std::uint32_t bits, const SearchLiteral& literal) {
  while (bits != 0) {
    const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(bits));
    if (matches_at(text + at, literal)) return at;
    bits &= bits - 1;
  }
  return kNotFound;
}

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two start positions at a time where the processor has AVX2. Advances
// `i` past the starts it has ruled out.
__attribute__((target("avx2"))) std::size_t find_folded_avx2(const std::uint8_t* text, std::size_t last_start,
                                                             const SearchLiteral& literal, std::size_t& i) {
  const std::size_t length = literal.folded.size();
  const __m256i first = _mm256_set1_epi8(literal.folded.front());
  const __m256i first_mask = _mm256_set1_epi8(literal.mask.front());
  const __m256i last = _mm256_set1_epi8(literal.folded.back());
  const __m256i last_mask = _mm256_set1_epi8(literal.mask.back());
  for (; i + 31 <= last_start; i += 32) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + length - 1));
    const __m256i hits = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(head, first_mask), first),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(tail, last_mask), last));
    const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
    if (bits != 0) {
      const std::size_t at = first_match(text, i, bits, literal);
      if (at != kNotFound) return at;
    }
  }
  return kNotFound;
}

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}
#endif

// The first position where the literal occurs, ASCII letters folded.
std::size_t find_folded(const std::uint8_t* text, std::size_t size, const SearchLiteral& literal) {
  const std::size_t length = literal.folded.size();
  if (length == 0) return 0;
  if (size < length) return kNotFound;
  const std::size_t last_start = size - length;
  std::size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (has_avx2()) {
    if (const std::size_t at = find_folded_avx2(text, last_start, literal, i); at != kNotFound) return at;
  }
#endif
#if defined(__SSE2__)
  // Sixteen start positions at a time: a start is a candidate when the first
  // and the last byte of the literal both fit; only candidates are compared.
  const __m128i first = _mm_set1_epi8(literal.folded.front());
  const __m128i first_mask = _mm_set1_epi8(literal.mask.front());
  const __m128i last = _mm_set1_epi8(literal.folded.back());
  const __m128i last_mask = _mm_set1_epi8(literal.mask.back());
  for (; i + 15 <= last_start; i += 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + length - 1));
    const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(head, first_mask), first),
                                       _mm_cmpeq_epi8(_mm_or_si128(tail, last_mask), last));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    if (bits != 0) {
      const std::size_t at = first_match(text, i, bits, literal);
      if (at != kNotFound) return at;
    }
  }
#endif
  for (; i <= last_start; ++i) {
    if (matches_at(text + i, literal)) return i;
  }
  return kNotFound;
}

// SQLite ends text at its first NUL; a match past one does not count, and
// since the first match is taken, no earlier one exists.
bool contains(const std::uint8_t* text, std::size_t size, const SearchLiteral& literal) {
  if (size == 0) return literal.folded.empty();  // text may be null then
  const std::size_t at = find_folded(text, size, literal);
  if (at == kNotFound) return false;
  return std::memchr(text, 0, at) == nullptr;
}

struct Flavour {
  bool blobs_never_match;
};
constexpr Flavour kBlobsNeverMatch{true};
constexpr Flavour kBlobsCompareAsText{false};

void delete_literal(void* literal) { delete static_cast<SearchLiteral*>(literal); }

// Same checks in the same order as SQLite's own like(), so errors and NULLs agree.
void like_function(sqlite3_context* context, int argc, sqlite3_value** argv) {
  const auto* flavour = static_cast<const Flavour*>(sqlite3_user_data(context));
  if (flavour->blobs_never_match &&
      (sqlite3_value_type(argv[0]) == SQLITE_BLOB || sqlite3_value_type(argv[1]) == SQLITE_BLOB)) {
    sqlite3_result_int(context, 0);
    return;
  }
  sqlite3* db = sqlite3_context_db_handle(context);
  if (sqlite3_value_bytes(argv[0]) > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
    sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
    return;
  }
  Wildcards wildcards;
  std::uint32_t escape = 0;
  if (argc == 3) {
    const std::uint8_t* escape_text = sqlite3_value_text(argv[2]);
    if (escape_text == nullptr) return;
    if (count_chars(escape_text) != 1) {
      sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
      return;
    }
    escape = read_utf8(escape_text);
    if (escape == wildcards.match_all) wildcards.match_all = 0;
    if (escape == wildcards.match_one) wildcards.match_one = 0;
  }
  // The pattern is usually a bound value, the same for every row: it is
  // analysed once and the analysis kept with the statement.
  const auto* kept = argc == 2 ? static_cast<const SearchLiteral*>(sqlite3_get_auxdata(context, 0)) : nullptr;
  if (kept != nullptr && kept->fast && sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
    // Read in place: asking for text would copy the whole body to terminate it.
    const auto* text = static_cast<const std::uint8_t*>(sqlite3_value_blob(argv[1]));
    sqlite3_result_int(context, contains(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[1])), *kept));
    return;
  }

  const std::uint8_t* pattern = sqlite3_value_text(argv[0]);
  const std::uint8_t* text = sqlite3_value_text(argv[1]);
  if (pattern == nullptr || text == nullptr) return;
  if (argc == 2 && kept == nullptr) {
    auto literal = std::make_unique<SearchLiteral>(analyse(pattern));
    const bool fast = literal->fast;
    if (fast) {
      sqlite3_result_int(context, contains(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[1])), *literal));
    }
    // SQLite may free it at once; it is not touched after this.
    sqlite3_set_auxdata(context, 0, literal.release(), delete_literal);
    if (fast) return;
  }
  sqlite3_result_int(context, compare(pattern, text, wildcards, escape) == Outcome::kMatch);
}

}  // namespace

Status install_fast_like(sqlite3* db) {
  const Flavour& flavour =
      sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0 ? kBlobsNeverMatch : kBlobsCompareAsText;
  void* user_data = const_cast<Flavour*>(&flavour);
  for (const int argc : {2, 3}) {
    if (sqlite3_create_function_v2(db, "like", argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, user_data,
                                   like_function, nullptr, nullptr, nullptr) != SQLITE_OK) {
      return Error{sqlite3_errmsg(db)};
    }
  }
  return {};
}

}  // namespace corvella::store
