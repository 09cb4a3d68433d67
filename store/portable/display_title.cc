/*
 * Picks the title to show for a prompt, walking the body's first line one UTF-8 character at a
 * time so that a cut never splits one.
 */
#include "store/portable/display_title.h"

#include "store/portable/utf8.h"
#include "store/trim.h"

namespace corvella::store::portable {
namespace {

constexpr std::size_t kLimitUnits = 60;  // UTF-16 units, as JavaScript counts a string's length

}  // namespace

std::string display_title(std::string_view title, std::string_view body) {
  if (!trim_white_space(title).empty()) return std::string(title);
  std::string_view rest = trim_white_space(body);
  if (rest.empty()) return "Untitled";
  const std::size_t line_end = rest.find('\n');
  const std::string_view line = trim_white_space(line_end == std::string_view::npos ? rest : rest.substr(0, line_end));

  std::size_t units = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t length = utf8_sequence_length(line, at);
    const std::size_t step = length == 0 ? 1 : length;
    const std::size_t needs = length == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
    // Tested before the character is counted: at 59 units a four-byte one needs 2, making 61, so
    // the text ends before it. Exactly 60 units stay uncut.
    if (units + needs > kLimitUnits) return std::string(line.substr(0, at)) + "…";
    units += needs;
    at += step;
  }
  return std::string(line);
}

}  // namespace corvella::store::portable
