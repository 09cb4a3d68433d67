// Text from the library printed for a person at a terminal. Imported titles,
// tags and bodies may hold control characters that a terminal would obey
// (set its title, clear the screen, move the cursor); they are shown instead.
#pragma once

#include <string>
#include <string_view>

namespace corvella::cli {

enum class TextShape {
  one_line,  // a field on one line: line feeds, carriage returns and tabs become spaces
  lines,     // a body: line feeds, tabs and CR LF line ends stay
};

// The text with every control character made visible: C0 controls, ESC and
// DEL as "\xNN" (the byte in hex), C1 controls (U+0080 to U+009F) as
// "\u00NN", and each byte that is not part of well-formed UTF-8 as "\xNN".
// Everything else, a backslash included, is kept as it is.
std::string terminal_text(std::string_view text, TextShape shape);

}  // namespace corvella::cli
