/*
 * Makes file names out of free text in two stages. safe_stem walks the text one UTF-8 sequence at
 * a time, replaces what a name may not hold, then squeezes spaces, trims the ends and deals with
 * empty results and device names. FileNamer adds the extension and numbers the stem until the name
 * is new to this namer and accepted by the caller's test. Its set of given names grows with each
 * call, so one namer has to serve a whole export.
 */
#include "store/portable/file_names.h"

#include <array>
#include <cctype>
#include <cstdint>

#include "store/portable/utf8.h"

namespace corvella::store::portable {
namespace {

bool is_refused_ascii(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  constexpr std::string_view kRefused = "/\\<>:\"|?*";
  return kRefused.find(static_cast<char>(c)) != std::string_view::npos;
}

// C1 controls (U+0080..U+009F) are two bytes starting 0xC2.
bool is_c1_control(std::string_view sequence) {
  // U+0085 is C2 85 and matches; U+00A0, the no-break space, is C2 A0 and does not.
  return sequence.size() == 2 && static_cast<std::uint8_t>(sequence[0]) == 0xC2 &&
         static_cast<std::uint8_t>(sequence[1]) < 0xA0;
}

// U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069: bidirectional
// controls, with which "x<U+202E>gpj.exe" shows as "xexe.jpg"; U+2028 and
// U+2029 break lines.
bool is_format_control(std::string_view sequence) {
  if (sequence.size() == 2) return sequence == "\xD8\x9C";
  if (sequence.size() != 3 || static_cast<std::uint8_t>(sequence[0]) != 0xE2) return false;
  const auto second = static_cast<std::uint8_t>(sequence[1]);
  const auto third = static_cast<std::uint8_t>(sequence[2]);
  // U+2028 is E2 80 A8 and U+202E is E2 80 AE, so the one range covers both line breakers and the
  // five controls after them.
  if (second == 0x80) return third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE);
  return second == 0x81 && third >= 0xA6 && third <= 0xA9;
}

bool is_device_name(std::string_view stem) {
  const std::size_t dot = stem.find('.');
  // Only the part before the first dot counts, so "nul.txt" is tested as "NUL"; without a dot,
  // npos takes the whole stem.
  std::string base(stem.substr(0, dot));
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view name : kPlain) {
    if (base == name) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9 match; "COM0" fails on its digit and "COM10" on its length.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

void trim_ends(std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == '.' || text[start] == ' ')) ++start;
  text.erase(0, start);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
}

std::string lower_ascii(std::string text) {
  // The cast matters: tolower is undefined for the negative values that bytes from 0x80 have where
  // char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string safe_stem(std::string_view text) {
  std::string stem;
  stem.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      stem += '_';
      // Steps over one byte only, so a valid character right after a bad byte is still read whole.
      ++at;
      continue;
    }
    const std::string_view sequence = text.substr(at, length);
    at += length;
    if (length == 1 && is_refused_ascii(static_cast<unsigned char>(sequence[0]))) {
      // Line breaks and tabs read best as a space; the rest as "_".
      stem += static_cast<unsigned char>(sequence[0]) < 0x20 ? ' ' : '_';
    } else if (is_c1_control(sequence) || is_format_control(sequence)) {
      stem += ' ';
    } else {
      // Cut whole characters only.
      if (stem.size() + length > kMaxStemBytes) break;
      stem += sequence;
    }
    if (stem.size() >= kMaxStemBytes) break;
  }
  // Runs of spaces from line breaks read as one.
  std::string squeezed;
  squeezed.reserve(stem.size());
  for (char c : stem) {
    if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed += c;
  }
  if (squeezed.size() > kMaxStemBytes) squeezed.resize(kMaxStemBytes);  // only ASCII can end up here
  // Trimming follows the cut, which can itself leave a space or dot at the end. A title of "..."
  // trims to nothing and becomes "Untitled".
  trim_ends(squeezed);
  if (squeezed.empty()) return "Untitled";
  if (is_device_name(squeezed)) squeezed += '_';
  return squeezed;
}

std::string FileNamer::next(std::string_view title) {
  return next(title, [](const std::string&) { return true; });
}

std::string FileNamer::next(std::string_view title, const std::function<bool(const std::string&)>& usable) {
  const std::string stem = safe_stem(title);
  std::string name = stem + extension_;
  // The insert runs first, so a name `usable` refuses stays taken, and `usable` is not asked about
  // a name already given. After "Notes.md", the title "notes" fails to insert and gets "notes
  // (2).md". The loop ends only on an accepted name, so `usable` must accept one eventually.
  for (int n = 2; !taken_.insert(lower_ascii(name)).second || !usable(name); ++n) {
    name = stem + " (" + std::to_string(n) + ")" + extension_;
  }
  return name;
}

}  // namespace corvella::store::portable
