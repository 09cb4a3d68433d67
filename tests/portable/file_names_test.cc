// Display titles and the file names made from them.
#include <gtest/gtest.h>

#include <set>

#include "store/portable/display_title.h"
#include "store/portable/file_names.h"
#include "store/portable/utf8.h"

namespace corvella::store::portable {
namespace {

// A title with any visible character is returned untouched, outer spaces included. Otherwise the
// first body line that is not blank stands in, trimmed, and "Untitled" is the answer when there is
// none. The no-break space and the ideographic space count as blank too.
TEST(DisplayTitle, FollowsTheListsRule) {
  struct Case {
    std::string title, body, expected;
  };
  const std::string sixty(60, 'x');
  // The limit for a body line is 60 UTF-16 units, and the ellipsis comes on top of it. 58 letters
  // and an emoji make exactly 60, so only the "z" is cut. 59 letters and an emoji make 61, and the
  // emoji goes as a whole, because keeping one unit would leave half a character.
  const std::vector<Case> cases = {
      {"Own title", "body", "Own title"},
      {"  spaced  ", "body", "  spaced  "},
      {" \t\n", "  first line  \nsecond", "first line"},
      {"", "\n\n  after blank lines\r\nnext", "after blank lines"},
      {"", "", "Untitled"},
      {"\u00a0", " \u3000 ", "Untitled"},
      {"", sixty, sixty},
      {"", sixty + "y", sixty + "…"},
      // A character beyond the BMP counts two units, as in JavaScript.
      {"", std::string(58, 'x') + "😀z", std::string(58, 'x') + "😀…"},
      {"", std::string(59, 'x') + "😀", std::string(59, 'x') + "…"},
  };
  for (const Case& test : cases) EXPECT_EQ(display_title(test.title, test.body), test.expected) << test.body;
}

TEST(SafeStem, MakesOneHarmlessPathComponent) {
  struct Case {
    std::string title, expected;
  };
  // Separators are replaced before the ends are trimmed: "../../x" becomes ".._.._x", then loses
  // its leading dots and ends as "_.._x". A run of control characters gives a single space. Device
  // names are matched without regard to case and by the part before the dot, so "con.txt" gets an
  // underscore while "COM0" and "CONSOLE" pass. The "bell" literal is written in pieces because a
  // hex escape would otherwise swallow the letters after it.
  const std::vector<Case> cases = {
      {"Plain title", "Plain title"},
      {"../../x", "_.._x"},
      {"/etc/passwd", "_etc_passwd"},
      {"..", "Untitled"},
      {".", "Untitled"},
      {".hidden", "hidden"},
      {"  . spaced . ", "spaced"},
      {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
      {"line\nbreak\r\n\ttab", "line break tab"},
      {"bell\x07" "c1\xc2\x85" "end", "bell c1 end"},
      {"bad \xff byte", "bad _ byte"},
      {"CON", "CON_"},
      {"con.txt", "con.txt_"},
      {"LPT9", "LPT9_"},
      {"COM0", "COM0"},
      {"CONSOLE", "CONSOLE"},
      {"", "Untitled"},
      {"\x01\x02", "Untitled"},
      {"日本語のタイトル", "日本語のタイトル"},
      // Bidirectional controls would show "x\u202Egpj.exe" as "xexe.jpg".
      {"x\u202Egpj.exe", "x gpj.exe"},
      {"a\u061Cb\u200Ec\u200Fd", "a b c d"},
      {"a\u202Ab\u202Bc\u202Cd\u202De", "a b c d e"},
      {"a\u2066b\u2067c\u2068d\u2069e", "a b c d e"},
      {"line\u2028para\u2029end", "line para end"},
      {"\u202E\u202E", "Untitled"},
      // Their neighbours are text and stay.
      {"a\u200Db\u2027c\u202Fd\u2065e\u206Af\u061Bg", "a\u200Db\u2027c\u202Fd\u2065e\u206Af\u061Bg"},
  };
  for (const Case& test : cases) EXPECT_EQ(safe_stem(test.title), test.expected) << test.title;
}

TEST(SafeStem, CapsTheLengthAtACharacterBoundary) {
  // The units take one, two, three and four bytes in UTF-8, so the byte limit falls at different
  // places within a character.
  for (const std::string& unit : {std::string("a"), std::string("é"), std::string("語"), std::string("😀")}) {
    std::string long_title;
    while (long_title.size() < 3 * kMaxStemBytes) long_title += unit;
    const std::string stem = safe_stem(long_title);
    EXPECT_LE(stem.size(), kMaxStemBytes) << unit;
    // The stem may stop short of the limit only by less than one unit: with the four-byte emoji at
    // most three bytes stay unused.
    EXPECT_GT(stem.size(), kMaxStemBytes - unit.size()) << unit;
    EXPECT_FALSE(first_invalid_utf8(stem).has_value()) << unit;
  }
  // A cut that leaves a trailing dot or space drops it.
  EXPECT_EQ(safe_stem(std::string(kMaxStemBytes - 1, 'a') + ". tail"), std::string(kMaxStemBytes - 1, 'a'));
}

// Names the folder refuses are passed over and stay taken, so a later title
// that would make one of them takes the next name too.
TEST(FileNamer, PassesOverNamesTheFolderRefuses) {
  // "Notes" finds its plain name refused and takes (2); the second "Notes" passes (2) as used and
  // (3) as refused and takes (4). "Plan" comes last: "plan.md" blocks the plain name despite the
  // case, and "Plan (2).md" was refused earlier, so it gets (3).
  const std::set<std::string> refused = {"Notes.md", "Notes (3).md", "Plan (2).md"};
  std::vector<std::string> asked;
  const auto usable = [&](const std::string& name) {
    asked.push_back(name);
    return !refused.contains(name);
  };
  FileNamer namer(".md");
  std::vector<std::string> names;
  for (const char* title : {"Notes", "Notes", "Notes (2)", "Plan (2)", "plan", "Plan"}) names.push_back(namer.next(title, usable));
  EXPECT_EQ(names, (std::vector<std::string>{"Notes (2).md", "Notes (4).md", "Notes (2) (2).md", "Plan (2) (2).md",
                                             "plan.md", "Plan (3).md"}));
  // Each name is asked about once at most.
  EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size());
}

TEST(FileNamer, NamesAreUniqueIgnoringCaseAndStable) {
  // "same" collides with "Same" but keeps its own case in "same (3).md". "Same (2)" is a title
  // whose name is already used, so it gets a second number. "a/b" and "a_b" differ as titles and
  // meet only as file names.
  const std::vector<std::string> titles = {"Same", "Same", "same", "Same (2)", "a/b", "a_b", ""};
  const std::vector<std::string> expected = {"Same.md",     "Same (2).md", "same (3).md", "Same (2) (2).md",
                                             "a_b.md",      "a_b (2).md",  "Untitled.md"};
  // A new namer in each round shows that the names depend on the titles and their order alone.
  for (int round = 0; round < 2; ++round) {
    FileNamer namer(".md");
    std::vector<std::string> names;
    for (const std::string& title : titles) names.push_back(namer.next(title));
    EXPECT_EQ(names, expected);
  }
}

}  // namespace
}  // namespace corvella::store::portable
