// What a listed prompt shows of its match: the title's matched characters, and
// a line of the body around its first match.
#include <algorithm>

#include "store/fold.h"
#include "store/search.h"

namespace corvella::store {
namespace {

// Characters of body shown before the first match (a narrow row shows some 50), and bytes in all.
constexpr std::size_t kSnippetLead = 16;
constexpr std::size_t kSnippetBytes = 160;
constexpr std::string_view kEllipsis = "\u2026";

// UTF-16 code units in the UTF-8 text: a four-byte sequence takes two.
std::int64_t utf16_length(std::string_view text) {
  std::int64_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Marks from matched folded characters, each a byte range of the text, merged where they touch.
std::vector<MarkRange> marks_of(std::string_view text, const FoldedText& folded, std::vector<std::uint32_t> chars,
                                std::size_t from_byte, std::size_t to_byte, std::int64_t shift) {
  std::ranges::sort(chars);
  std::vector<MarkRange> marks;
  for (const std::uint32_t at : chars) {
    std::size_t start = folded.source[at];
    std::size_t end = folded.source[at + 1];
    // Several folded characters from one ("ß" as "ss") share its start.
    for (std::size_t next = at + 1; next < folded.chars.size() && folded.source[next] == start; ++next) {
      end = folded.source[next + 1];
    }
    if (start < from_byte || end > to_byte || end <= start) continue;
    const MarkRange mark{shift + utf16_length(text.substr(from_byte, start - from_byte)),
                         shift + utf16_length(text.substr(from_byte, end - from_byte))};
    if (!marks.empty() && marks.back().end >= mark.start) {
      marks.back().end = std::max(marks.back().end, mark.end);
    } else {
      marks.push_back(mark);
    }
  }
  return marks;
}

}  // namespace

Highlight highlight_of(const SearchWords& words, std::string_view title, std::string_view body) {
  Highlight highlight;
  const FoldedText folded_title = fold_with_offsets(title);
  std::vector<std::uint32_t> title_chars;
  for (const std::u32string& word : words.folded) {
    std::vector<std::uint32_t> positions;
    if (match_term(word, folded_title.chars, &positions).match != MatchClass::none) {
      title_chars.insert(title_chars.end(), positions.begin(), positions.end());
    }
  }
  highlight.title = marks_of(title, folded_title, std::move(title_chars), 0, title.size(), 0);

  const FoldedText folded_body = fold_with_offsets(body);
  std::size_t first = std::u32string::npos;
  for (const std::u32string& word : words.folded) first = std::min(first, folded_body.chars.find(word));
  if (first == std::u32string::npos) return highlight;

  // A little before the first match, from the start of its line at most.
  std::size_t start_char = first;
  for (std::size_t lead = 0; start_char > 0 && lead < kSnippetLead; ++lead) {
    if (body[folded_body.source[start_char - 1]] == '\n') break;
    --start_char;
  }
  const std::size_t from = folded_body.source[start_char];
  std::size_t to = std::min(body.size(), from + kSnippetBytes);
  while (to < body.size() && (static_cast<unsigned char>(body[to]) & 0xC0) == 0x80) ++to;

  std::string snippet = from > 0 ? std::string(kEllipsis) : std::string();
  const std::int64_t shift = from > 0 ? 1 : 0;
  for (const char c : body.substr(from, to - from)) snippet.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
  if (to < body.size()) snippet += kEllipsis;

  std::vector<std::uint32_t> body_chars;
  for (const std::u32string& word : words.folded) {
    for (std::size_t at = folded_body.chars.find(word); at != std::u32string::npos;
         at = folded_body.chars.find(word, at + 1)) {
      if (folded_body.source[at] >= to) break;
      for (std::size_t i = 0; i < word.size(); ++i) body_chars.push_back(static_cast<std::uint32_t>(at + i));
    }
  }
  highlight.snippet = std::move(snippet);
  highlight.snippet_marks = marks_of(body, folded_body, std::move(body_chars), from, to, shift);
  return highlight;
}

}  // namespace corvella::store
