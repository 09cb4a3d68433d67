/*
 * Grades how a folded word matches a folded field, and splits a search text into such words.
 * match_term tries the strong classes first and falls back to fuzzy scoring, a table over word and
 * field, only when the word does not occur whole. split_search folds each piece, tidies its spaces
 * with collapse_spaces and joins the pieces into the search's key. The scoring tables are
 * thread_local, so threads do not share them.
 */
#include "store/matcher.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>

#include "store/fold.h"

namespace corvella::store {
namespace {

// fzy's weights: a match after a separator or at the field's start gains,
// a match right after the previous one gains most, every skipped character costs.
constexpr double kGapLeading = -0.005;
constexpr double kGapTrailing = -0.005;
constexpr double kGapInner = -0.01;
constexpr double kConsecutive = 1.0;
constexpr double kFieldStart = 0.9;
constexpr double kWordStart = 0.8;
// Marks a cell with no possible match. Adding a weight leaves it at minus infinity, so it loses to
// every finite score.
constexpr double kNone = -std::numeric_limits<double>::infinity();

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || u_isUWhiteSpace(c); }

// Only the character before counts here, while the bonus in fuzzy_score also wants a word
// character at the place itself, except at the field's start.
bool at_word_start(std::u32string_view field, std::size_t at) {
  return at == 0 || !is_word_char(field[at - 1]);
}

// Taking the earliest place for each character is enough: a later one would only leave less of the
// field for the rest.
bool is_subsequence(std::u32string_view term, std::u32string_view field) {
  std::size_t i = 0;
  for (std::size_t j = 0; j < field.size() && i < term.size(); ++j) {
    if (field[j] == term[i]) ++i;
  }
  return i == term.size();
}

// Needs a term that is a subsequence of the field and not empty, which match_term checks first.
// Otherwise the last cell would be missing or minus infinity. For "ab" in "axb", a scores 0.9, the
// skipped x costs 0.01 and b has no bonus: 0.89.
double fuzzy_score(std::u32string_view term, std::u32string_view field, std::vector<std::uint32_t>* positions) {
  const std::size_t n = term.size();
  const std::size_t m = field.size();
  // Reused: a search scores thousands of fields.
  thread_local std::vector<double> bonus;
  thread_local std::vector<double> d;
  thread_local std::vector<double> best;
  bonus.assign(m, 0.0);
  for (std::size_t j = 0; j < m; ++j) {
    bonus[j] = j == 0 ? kFieldStart : (is_word_char(field[j]) && !is_word_char(field[j - 1])) ? kWordStart : 0.0;
  }
  // D: best score with term[i] matched at field[j]; M: best score of term[0..i] within field[0..j].
  d.assign(n * m, kNone);
  best.assign(n * m, kNone);
  for (std::size_t i = 0; i < n; ++i) {
    double previous = kNone;
    const double gap = i == n - 1 ? kGapTrailing : kGapInner;
    for (std::size_t j = 0; j < m; ++j) {
      double score = kNone;
      if (term[i] == field[j]) {
        if (i == 0) {
          score = static_cast<double>(j) * kGapLeading + bonus[j];
        } else if (j > 0) {
          // Either a new run begins after the best earlier placement and takes this place's bonus,
          // or the run ending at j - 1 goes on. A continued run gets kConsecutive instead of the
          // bonus, not on top of it.
          score = std::max(best[(i - 1) * m + j - 1] + bonus[j], d[(i - 1) * m + j - 1] + kConsecutive);
        }
      }
      d[i * m + j] = score;
      previous = std::max(score, previous + gap);
      best[i * m + j] = previous;
    }
  }
  if (positions) {
    positions->assign(n, 0);
    bool must_match = false;
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(m) - 1;
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(n) - 1; i >= 0; --i) {
      for (; j >= 0; --j) {
        const double here = d[i * m + j];
        if (here != kNone && (must_match || here == best[i * m + j])) {
          // When this cell's score came from continuing a run, the previous character must be
          // taken right before it, even if that cell scores below the best of its row.
          must_match = i > 0 && j > 0 && best[i * m + j] == d[(i - 1) * m + j - 1] + kConsecutive;
          (*positions)[i] = static_cast<std::uint32_t>(j--);
          break;
        }
      }
    }
  }
  return best[(n - 1) * m + m - 1];
}

void fill_run(std::vector<std::uint32_t>* positions, std::size_t at, std::size_t length) {
  if (!positions) return;
  positions->clear();
  for (std::size_t i = 0; i < length; ++i) positions->push_back(static_cast<std::uint32_t>(at + i));
}

}  // namespace

// `positions` is written only for a match, and not for a fuzzy one told without its score.
TermMatch match_term(std::u32string_view term, std::u32string_view field, std::vector<std::uint32_t>* positions,
                     bool score_fuzzy) {
  if (term.empty() || term.size() > field.size()) return {};
  if (term == field) {
    fill_run(positions, 0, term.size());
    return {MatchClass::exact, 99};
  }
  const std::size_t first = field.find(term);
  if (first == 0) {
    fill_run(positions, 0, term.size());
    // Every prefix match is as good: ties go to use, then to the update order.
    return {MatchClass::prefix, 99};
  }
  if (first != std::u32string_view::npos) {
    // Looks past the first occurrence for one that starts a word: "art" in "smart art" is found at
    // 2, then at 6, which gives word_start with quality 93.
    for (std::size_t at = first; at != std::u32string_view::npos; at = field.find(term, at + 1)) {
      if (at_word_start(field, at)) {
        fill_run(positions, at, term.size());
        return {MatchClass::word_start, 99 - static_cast<int>(std::min<std::size_t>(at, 60))};
      }
    }
    fill_run(positions, first, term.size());
    return {MatchClass::substring, 99 - static_cast<int>(std::min<std::size_t>(first, 60))};
  }
  // A field of exactly kFuzzyFieldLimit characters is still tried. The linear subsequence test
  // spares hopeless fields the table and keeps the score finite for the conversion to int below.
  if (field.size() > kFuzzyFieldLimit || !is_subsequence(term, field)) return {};
  if (!score_fuzzy) return {MatchClass::fuzzy, 0};
  const double score = fuzzy_score(term, field, positions);
  // fzy's score per character runs from about -1 (scattered) to 1 (a run).
  const double per_char = score / static_cast<double>(term.size());
  // The 0.89 of "ab" in "axb" is 0.445 per character, so the quality is 70.
  return {MatchClass::fuzzy, std::clamp(static_cast<int>(50.0 + 45.0 * per_char), 0, 99)};
}

std::uint64_t character_bits(std::u32string_view text) {
  std::uint64_t bits = 0;
  // Characters 64 apart share a bit, as "a" (97) and "!" (33) do: a shared bit proves nothing, a
  // missing one rules the match out.
  for (const char32_t c : text) bits |= std::uint64_t{1} << (c % 64);
  return bits;
}

std::u32string collapse_spaces(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  bool space = false;
  for (const char32_t c : text) {
    if (is_space(c)) {
      // The space is only noted here and written before the next character, so none leads or
      // trails.
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    uint8_t buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
    // Surrogates and values beyond Unicode have no UTF-8 form and are dropped.
    if (error) continue;
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
  }
  return out;
}

SearchWords split_search(std::string_view text) {
  SearchWords words;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  std::string current;
  bool quoted = false;
  const auto finish = [&] {
    std::u32string folded = collapse_spaces(fold(current));
    // Both lists grow together, so an index means the same word in each. Words that fold to
    // nothing take no place among the sixteen.
    if (!folded.empty() && words.folded.size() < kMaxSearchWords) {
      words.typed.push_back(current);
      words.folded.push_back(std::move(folded));
    }
    current.clear();
  };
  for (int32_t at = 0; at < length;) {
    const int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // A quote ends the word before it even without a space: ab"c d" gives "ab" and "c d".
    if (c == '"') {
      finish();
      quoted = !quoted;
      continue;
    }
    if (!quoted && c >= 0 && is_space(static_cast<char32_t>(c))) {
      finish();
      continue;
    }
    // Ill-formed bytes, for which U8_NEXT gives a negative c, stay in the word as they were typed.
    current.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
  }
  finish();
  for (const std::u32string& word : words.folded) {
    if (!words.whole.empty()) words.whole.push_back(' ');
    words.whole += word;
  }
  words.key = to_utf8(words.whole);
  return words;
}

}  // namespace corvella::store
