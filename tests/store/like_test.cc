/*
 * Runs the same LIKE statements on two connections to one database file, one opened with the
 * default options and one with fast_like turned off, and requires the same outcome from both. The
 * expected answers come from SQLite while the test runs, so the case tables hold inputs and no
 * results. Single comparisons go through expect_same(), which turns a result or an error into text
 * with outcome() and compares the two texts. The column test instead writes rows through one
 * connection and compares the row ids that both select.
 */
#include "store/like.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/store/test_store.h"

namespace corvella::store::testing {
namespace {

// What one like() call answered: 0, 1, NULL, or an error text.
std::string outcome(Database& db, std::string_view sql, std::initializer_list<Param> params) {
  // LIKE yields an integer or NULL. Any other type, or no row at all, would leave this string
  // empty. A failed query is returned with its message, so the two connections must agree on the
  // error text as well as on the fact of failing.
  std::string answer;
  Status status = db.query(sql, params, [&answer](const Row& row) {
    const Value value = row.value(0);
    if (const auto* number = std::get_if<std::int64_t>(&value)) answer = std::to_string(*number);
    if (std::holds_alternative<std::nullptr_t>(value)) answer = "NULL";
  });
  return status ? answer : "error: " + status.error().message;
}

// Our like() against SQLite's own, on two connections to the same file.
class LikeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both connections open the same path, so a table written through fast_ is also there for
    // builtin_. Only the options differ between them.
    fast_.emplace(ok(Database::open(dir_.path() / "like.db")));
    builtin_.emplace(ok(Database::open(dir_.path() / "like.db", {.fast_like = false})));
  }

  // ASSERT_EQ in a void helper returns from the helper alone. After a mismatch the calling test
  // goes on with its next case, and that comparison is not counted in compared_.
  void expect_same(std::string_view sql, std::initializer_list<Param> params, const std::string& label) {
    const std::string expected = outcome(*builtin_, sql, params);
    const std::string actual = outcome(*fast_, sql, params);
    ASSERT_EQ(actual, expected) << label;
    ++compared_;
  }

  void expect_same_like(const Param& text, const Param& pattern, const std::string& label) {
    // Values are bound rather than pasted into the SQL, so NUL and malformed bytes reach the
    // function unchanged. SQLite evaluates X LIKE Y as like(Y, X), with the pattern as the first
    // argument.
    expect_same("SELECT ? LIKE ?", {text, pattern}, label);
  }

  void expect_same_escaped(const Param& text, const Param& pattern, const Param& escape, const std::string& label) {
    // With ESCAPE, SQLite calls the three-argument form of like(), which is looked up apart from
    // the two-argument one and so needs cases of its own.
    expect_same("SELECT ? LIKE ? ESCAPE ?", {text, pattern, escape}, label);
  }

  // Declared before the connections, so it is destroyed after them and both are closed by then.
  TempDir dir_;
  std::optional<Database> fast_;
  std::optional<Database> builtin_;
  // Comparisons that agreed. The random test reads it to show that its loop did the work.
  int compared_ = 0;
};

// Keeps labels in plain ASCII: bytes outside 0x20 to 0x7e are written as hex, so "é" becomes
// \xc3\xa9 and a NUL becomes \x00.
std::string printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, 0xC3 would be negative and would widen to ffffffc3 under %02x. The
    // cast keeps it at two digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      // Backslash, x, two digits and the terminator.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    }
  }
  return out;
}

TEST_F(LikeTest, ChosenCasesAgreeWithSqlite) {
  struct Case {
    std::string text;
    std::string pattern;
  };
  const Case cases[] = {
      {"Hello World", "%world%"},
      {"Hello World", "%WORLD%"},
      {"Hello World", "%wor_d%"},
      {"Hello World", "%xyz%"},
      {"Hello World", "hello%"},
      {"Hello World", "%world"},
      {"Hello World", "Hello World"},
      {"", "%"},
      {"", ""},
      {"x", ""},
      {"", "%%"},
      {"", "%a%"},
      {"abc", "%%%abc%%%"},
      {"100% sure", "%100%%"},
      {"ab", "a_b"},
      {"a_b", "%a_b%"},
      {"ÉCOLE école", "%école%"},
      {"ÉCOLE", "%école%"},
      {"Straße", "%STRASSE%"},
      {"naïve", "%na_ve%"},
      {"🦊 fox", "%_ fox%"},
      {"🦊 fox", "%🦊%"},
      {std::string("abc\0def", 7), "%def%"},
      {std::string("abc\0def", 7), "%abc%"},
      {std::string("abc\0def", 7), "%c%"},
      {"tail match at the very end x", "%end x%"},
      {"\xC0\x83\xA9", "%é%"},  // malformed bytes SQLite reads as é
      {"\xC3\xA9\x80", "%é%"},  // é swallowing a stray continuation byte
      {"a\xFF"
       "b",
       "%\xFF%"},
      {"[", "%[%"},
      {"@`", "%@%"},  // bytes that differ from letters by 0x20
      {"`", "%@%"},
      {"{", "%[%"},
  };
  for (const Case& c : cases) {
    // The view carries the length of the string, so a text with a NUL inside is bound with all its
    // 7 bytes instead of stopping at the third.
    expect_same_like(std::string_view(c.text), std::string_view(c.pattern),
                     printable(c.text) + " LIKE " + printable(c.pattern));
  }
}

TEST_F(LikeTest, ValuesThatAreNotTextAgreeWithSqlite) {
  // The span and the value list only refer to this array, so it has to outlive both. It holds the
  // same bytes as the text "abc" below, which sets a blob beside equal text.
  const std::uint8_t bytes[] = {'a', 'b', 'c'};
  const std::span<const std::uint8_t> blob(bytes);
  const std::vector<std::pair<Param, std::string>> values = {{nullptr, "NULL"},
                                                             {std::int64_t{12345}, "12345"},
                                                             {blob, "blob abc"},
                                                             {std::string_view("abc"), "abc"},
                                                             {std::string_view("%2%"), "%2%"},
                                                             {std::string_view("%b%"), "%b%"}};
  // Each of the six values serves as text and as pattern, which gives 36 pairs, run once without
  // and once with ESCAPE. The integer 12345 against "%2%" shows the conversion to text before
  // matching.
  for (const auto& [text, text_label] : values) {
    for (const auto& [pattern, pattern_label] : values) {
      expect_same_like(text, pattern, text_label + " LIKE " + pattern_label);
      expect_same_escaped(text, pattern, std::string_view("\\"), text_label + " LIKE " + pattern_label + " ESCAPE \\");
    }
  }
}

TEST_F(LikeTest, EscapeAndErrorsAgreeWithSqlite) {
  struct Case {
    std::string text;
    std::string pattern;
    Param escape;
  };
  // An escaped wildcard stands for itself: "%100\%" matches "100%" but not "1000". The escape may
  // itself be a wildcard: with "_" as escape, "a__b" means a literal underscore, so it matches
  // "a_b" and not "aXb". Two patterns end in a lone escape. The last rows vary the escape value:
  // "é" is one character in two bytes, "ab" and the empty text are not one character and make
  // SQLite report an error, NULL gives NULL, and the integer 7 is read as the text "7".
  const Case cases[] = {
      {"100%", "%100\\%", std::string_view("\\")},
      {"1000", "%100\\%", std::string_view("\\")},
      {"a_b", "a\\_b", std::string_view("\\")},
      {"axb", "a\\_b", std::string_view("\\")},
      {"a%b", "a%%b", std::string_view("%")},
      {"a_b", "a__b", std::string_view("_")},
      {"aXb", "a__b", std::string_view("_")},
      {"abc", "abc\\", std::string_view("\\")},
      {"abc", "%\\", std::string_view("\\")},
      {"éa", "ééa", std::string_view("é")},
      {"abc", "%b%", std::string_view("ab")},
      {"abc", "%b%", std::string_view("")},
      {"abc", "%b%", nullptr},
      {"abc", "%b%", std::int64_t{7}},
  };
  for (const Case& c : cases) {
    expect_same_escaped(std::string_view(c.text), std::string_view(c.pattern), c.escape,
                        printable(c.text) + " LIKE " + printable(c.pattern));
  }
  // SQLite's default limit for a LIKE pattern is 50000 bytes. This one is a byte longer and must
  // fail with the same error on both connections; the view below drops one byte and is matched
  // normally.
  const std::string long_pattern(50001, '%');
  expect_same_like(std::string_view("x"), std::string_view(long_pattern), "pattern over the length limit");
  expect_same_like(std::string_view("x"), std::string_view(long_pattern).substr(1), "pattern at the length limit");
}

// Random texts and patterns from pieces chosen to hit the corners: letters in
// both cases, wildcards, multi-byte and malformed UTF-8, NUL, the escape.
TEST_F(LikeTest, RandomCasesAgreeWithSqlite) {
  // Pieces are joined without regard to character borders, so "\xC3" followed by "\x80" forms a
  // valid two-byte character, while either one alone is malformed. The NUL is built by count
  // because the literal "\0" would convert to an empty string.
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "b",
                                           "B",
                                           "z",
                                           "@",
                                           "`",
                                           "[",
                                           "{",
                                           " ",
                                           "%",
                                           "_",
                                           "\\",
                                           "é",
                                           "É",
                                           "ß",
                                           "€",
                                           "🦊",
                                           "\x80",
                                           "\xC3",
                                           "\xFF",
                                           "\xC0\x83\xA9",
                                           "\xED\xA0\x80",
                                           std::string(1, '\0'),
                                           "ab",
                                           "AbA",
                                           "ba"};
  // The fixed seed repeats the same sequence on each run with a given standard library, so a
  // failing label can be reproduced.
  std::mt19937 random(20240601);
  const auto piece = [&] { return pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)]; };
  const auto text_of = [&](std::size_t max_pieces) {
    std::string text;
    // Zero is in the range, so empty texts and empty patterns turn up too.
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, max_pieces)(random);
    for (std::size_t i = 0; i < count; ++i) text += piece();
    return text;
  };
  const std::vector<std::string> escapes = {"\\", "%", "_", "a", "é"};
  for (int i = 0; i < 20000; ++i) {
    // One text in ten may have up to 60 pieces, the others up to 12.
    const std::string text = text_of(i % 10 == 0 ? 60 : 12);
    std::string pattern;
    switch (i % 4) {
      case 0:  // the search shape: %literal%
        pattern = "%" + text_of(3) + "%";
        break;
      case 1:  // a piece of the text itself, so matches are common
        // The cut is made in bytes: a 12-byte text gives bytes 4 to 7. It can split a multi-byte
        // character, and a text under 3 bytes leaves just "%%".
        pattern = "%" + text.substr(text.size() / 3, text.size() / 3) + "%";
        break;
      default:
        pattern = text_of(6);
    }
    const std::string label = printable(text) + " LIKE " + printable(pattern);
    expect_same_like(std::string_view(text), std::string_view(pattern), label);
    // A multiple of 8 is also a multiple of 4, so these patterns have the %literal% shape.
    // Dividing by 8 walks through the escapes in turn: i = 0 takes the backslash, 8 takes "%", and
    // 40 starts over.
    if (i % 8 == 0) {
      const std::string& escape = escapes[static_cast<std::size_t>(i / 8) % escapes.size()];
      expect_same_escaped(std::string_view(text), std::string_view(pattern), std::string_view(escape),
                          label + " ESCAPE " + printable(escape));
    }
  }
  // When everything agrees the count is 22500: 20000 plain comparisons and 2500 with an escape.
  // Plain ones alone would not pass.
  EXPECT_GT(compared_, 20000);
}

// Long ASCII texts: every offset and the ends of the scanned blocks.
TEST_F(LikeTest, LongTextsAtEveryOffsetAgreeWithSqlite) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter(0, 3);
  // Lengths 0 to 79 run across 16, 32 and 64, with remainders of many sizes after them. Four
  // letters in two cases make partial matches frequent.
  for (std::size_t length = 0; length < 80; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += "abAB"[letter(random)];
    for (std::size_t literal = 1; literal <= 5; ++literal) {
      // Written as a sum because length - literal would wrap around for texts shorter than the
      // literal. Those lengths simply run no round.
      for (std::size_t at = 0; at + literal <= length; at += 3) {
        const std::string pattern = "%" + text.substr(at, literal) + "%";
        expect_same_like(std::string_view(text), std::string_view(pattern), text + " LIKE " + pattern);
        std::string missing = pattern;
        // Index 1 is the first byte after the leading "%", and it exists because the literal has
        // at least one. The texts contain no z, so this variant can match nowhere and the scan has
        // to reach the end.
        missing[1] = 'z';
        expect_same_like(std::string_view(text), std::string_view(missing), text + " LIKE " + missing);
      }
    }
  }
}

// Here the pattern is tried on many rows in one statement. The rows get ids 1 to 6 in insertion
// order; "%et_%", for example, selects 1, 2 and 5. The NULL row is never selected, because NULL
// LIKE anything is NULL, which WHERE does not accept.
TEST_F(LikeTest, ColumnSearchAgreesWithSqlite) {
  ok(fast_->execute_script("CREATE TABLE t (v TEXT)"));
  for (const char* v : {"Alpha beta", "BETA gamma", "delta", "", "bet a"}) {
    ok(fast_->execute("INSERT INTO t VALUES (?)", {std::string_view(v)}));
  }
  ok(fast_->execute("INSERT INTO t VALUES (NULL)"));
  for (const char* pattern : {"%beta%", "%BET%", "%et_%", "%", "delta", "%a"}) {
    const auto matching = [&](Database& db) {
      // The fixed order lets the two results be compared as whole lists.
      return ok(db.fetch_all("SELECT rowid FROM t WHERE v LIKE ? ORDER BY rowid", {std::string_view(pattern)}));
    };
    EXPECT_EQ(matching(*fast_), matching(*builtin_)) << pattern;
  }
}

}  // namespace
}  // namespace corvella::store::testing
