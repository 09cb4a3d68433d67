// The argument readers every route uses: what they accept and how they refuse.
#include "shell/bridge/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace corvella::testing {
namespace {

using Json = nlohmann::json;

// One reading: its value as JSON when accepted, or the refusal text.
using Read = std::function<Result<Json>(const ArgumentReader&)>;

// Turns an accepted value into JSON, so that readings of different types fit into one table.
template <typename T>
Json to_json(const T& value) {
  return Json(value);
}
// More specialised than the template above, so overload resolution picks it for optional values.
// An empty one becomes null.
template <typename T>
Json to_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}
// Brings a reading of any type to one result type. A refusal passes through with its message
// unchanged.
template <typename T>
Result<Json> as_json(Result<T> result) {
  if (!result) return result.error();
  return to_json(*result);
}

// These readers all ask for the key "k", so a case only has to name its reader and its arguments.
const Read kBoolean = [](const ArgumentReader& r) { return as_json(r.boolean("k")); };
const Read kText = [](const ArgumentReader& r) { return as_json(r.text("k")); };
const Read kNumber = [](const ArgumentReader& r) { return as_json(r.number("k")); };
const Read kByte = [](const ArgumentReader& r) { return as_json(r.byte("k")); };
const Read kInteger = [](const ArgumentReader& r) { return as_json(r.integer("k")); };
const Read kOptionalText = [](const ArgumentReader& r) { return as_json(r.optional_text("k")); };
const Read kOptionalInteger = [](const ArgumentReader& r) { return as_json(r.optional_integer("k")); };
const Read kOptionalPositive = [](const ArgumentReader& r) { return as_json(r.optional_positive_integer("k")); };
const Read kOptionalList = [](const ArgumentReader& r) { return as_json(r.optional_integer_list("k")); };

// One row of the table. "error" decides how the row is checked: when it is null the reading must
// succeed and give "value", otherwise "value" is ignored and the message must be equal to it.
struct Case {
  const char* what;
  Read read;
  Json args;
  Json value;         // when accepted
  const char* error;  // when refused, else nullptr
};

// Messages are compared whole, so a change of wording in a refusal shows up here.
TEST(ArgumentReaderTest, AcceptsTheTypeAndRefusesNamingCommandAndArgument) {
  // The length is given because the string would otherwise end after "a".
  const std::string kNulText("a\0b", 3);
  // Fits an unsigned 64-bit integer but not a signed one. It must be refused, since a plain
  // conversion would turn it into -1.
  const auto big = std::numeric_limits<std::uint64_t>::max();
  // Required readers refuse null and a missing key with different messages, while optional ones
  // take both as no value. A whole number written as 1.0 is refused by the integer readers,
  // because the JSON library keeps floating-point numbers apart from integers. Limits are tested
  // on both sides: 0 and 255 pass as a byte, -1 and 256 do not. The empty object and the empty
  // list are spelled out because empty braces would make a null.
  const Case cases[] = {
      {"boolean", kBoolean, {{"k", true}}, true, nullptr},
      {"boolean missing", kBoolean, Json::object(), nullptr, "cmd: missing argument 'k'"},
      {"boolean as number", kBoolean, {{"k", 1}}, nullptr, "cmd: argument 'k' must be a boolean"},
      {"boolean as null", kBoolean, {{"k", nullptr}}, nullptr, "cmd: argument 'k' must be a boolean"},
      {"text with a NUL", kText, {{"k", kNulText}}, kNulText, nullptr},
      {"text missing", kText, {{"other", "x"}}, nullptr, "cmd: missing argument 'k'"},
      {"text as null", kText, {{"k", nullptr}}, nullptr, "cmd: argument 'k' must be a string"},
      {"number fraction", kNumber, {{"k", 2.5}}, 2.5, nullptr},
      {"number integer", kNumber, {{"k", -3}}, -3.0, nullptr},
      {"number as text", kNumber, {{"k", "3"}}, nullptr, "cmd: argument 'k' must be a number"},
      {"byte low", kByte, {{"k", 0}}, 0, nullptr},
      {"byte high", kByte, {{"k", 255}}, 255, nullptr},
      {"byte above", kByte, {{"k", 256}}, nullptr, "cmd: argument 'k' must be an integer from 0 to 255"},
      {"byte below", kByte, {{"k", -1}}, nullptr, "cmd: argument 'k' must be an integer from 0 to 255"},
      {"byte fraction", kByte, {{"k", 1.0}}, nullptr, "cmd: argument 'k' must be an integer from 0 to 255"},
      {"integer", kInteger, {{"k", -7}}, -7, nullptr},
      {"integer largest",
       kInteger,
       {{"k", std::numeric_limits<std::int64_t>::max()}},
       std::numeric_limits<std::int64_t>::max(),
       nullptr},
      {"integer beyond 64 bits", kInteger, {{"k", big}}, nullptr, "cmd: argument 'k' must be an integer"},
      {"integer written 1.0", kInteger, {{"k", 1.0}}, nullptr, "cmd: argument 'k' must be an integer"},
      {"integer as null", kInteger, {{"k", nullptr}}, nullptr, "cmd: argument 'k' must be an integer"},
      {"integer missing", kInteger, Json::object(), nullptr, "cmd: missing argument 'k'"},
      {"optional text absent", kOptionalText, Json::object(), nullptr, nullptr},
      {"optional text null", kOptionalText, {{"k", nullptr}}, nullptr, nullptr},
      {"optional text", kOptionalText, {{"k", ""}}, "", nullptr},
      {"optional text as number", kOptionalText, {{"k", 5}}, nullptr, "cmd: argument 'k' must be a string or null"},
      {"optional integer absent", kOptionalInteger, Json::object(), nullptr, nullptr},
      {"optional integer", kOptionalInteger, {{"k", 4}}, 4, nullptr},
      {"optional integer fraction",
       kOptionalInteger,
       {{"k", 1.5}},
       nullptr,
       "cmd: argument 'k' must be an integer or null"},
      {"positive absent", kOptionalPositive, Json::object(), nullptr, nullptr},
      {"positive null", kOptionalPositive, {{"k", nullptr}}, nullptr, nullptr},
      {"positive one", kOptionalPositive, {{"k", 1}}, 1, nullptr},
      {"positive large",
       kOptionalPositive,
       {{"k", std::numeric_limits<std::int64_t>::max()}},
       std::numeric_limits<std::int64_t>::max(),
       nullptr},
      {"positive zero",
       kOptionalPositive,
       {{"k", 0}},
       nullptr,
       "cmd: argument 'k' must be an integer of at least 1 or null"},
      {"positive negative",
       kOptionalPositive,
       {{"k", -1}},
       nullptr,
       "cmd: argument 'k' must be an integer of at least 1 or null"},
      {"positive written 2.0",
       kOptionalPositive,
       {{"k", 2.0}},
       nullptr,
       "cmd: argument 'k' must be an integer of at least 1 or null"},
      {"positive beyond 64 bits",
       kOptionalPositive,
       {{"k", big}},
       nullptr,
       "cmd: argument 'k' must be an integer of at least 1 or null"},
      {"positive as text",
       kOptionalPositive,
       {{"k", "3"}},
       nullptr,
       "cmd: argument 'k' must be an integer of at least 1 or null"},
      {"list absent", kOptionalList, Json::object(), nullptr, nullptr},
      {"list", kOptionalList, {{"k", {1, 2}}}, Json::array({1, 2}), nullptr},
      {"list empty", kOptionalList, {{"k", Json::array()}}, Json::array(), nullptr},
      {"list with text",
       kOptionalList,
       {{"k", {1, "2"}}},
       nullptr,
       "cmd: argument 'k' must be a list of integers or null"},
      {"list as number", kOptionalList, {{"k", 1}}, nullptr, "cmd: argument 'k' must be a list of integers or null"},
      // Keys a command does not know are ignored, as they always were.
      {"extra keys", kInteger, {{"k", 1}, {"extra", "x"}}, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.args.dump());
    const Result<Json> read = c.read(ArgumentReader("cmd", c.args));
    // An optional argument that is absent has null as its value and no error, so the error alone
    // tells the two outcomes apart.
    if (c.error == nullptr) {
      // Stops the test on a refusal, as the value is read on the next line.
      ASSERT_TRUE(read.ok()) << read.error().message;
      // JSON numbers compare by value across their kinds, so -3 equals -3.0 here.
      EXPECT_EQ(*read, c.value);
    } else {
      // The dump is evaluated only when the check fails, and in that case there is a value to
      // print.
      ASSERT_FALSE(read.ok()) << read->dump();
      EXPECT_EQ(read.error().message, c.error);
    }
  }
}

// The members stand in the order in which the readings are passed to read_into below: the integer
// first, then the text.
struct Pair {
  std::int64_t first;
  std::string second;
};

// Both readings are made before read_into is called, so two refusals can reach it at once. The
// order of its parameters decides which one is reported, not the order in which the compiler
// evaluates them.
TEST(ArgumentReaderTest, ReadIntoAnswersTheFirstRefusalInOrder) {
  // In the first case both keys are missing and "a" is named. In the last, "b" is present with the
  // wrong type, yet the missing "a" is still what is reported.
  const struct {
    Json args;
    const char* error;
  } cases[] = {
      {Json::object(), "c: missing argument 'a'"},
      {{{"a", "x"}}, "c: argument 'a' must be an integer"},
      {{{"a", 1}}, "c: missing argument 'b'"},
      {{{"b", 5}}, "c: missing argument 'a'"},
  };
  for (const auto& c : cases) {
    const ArgumentReader args("c", c.args);
    const Result<Pair> read = read_into<Pair>(args.integer("a"), args.text("b"));
    ASSERT_FALSE(read.ok()) << c.args.dump();
    EXPECT_EQ(read.error().message, c.error);
  }
  // With both arguments valid, 3 goes to the first member and "t" to the second.
  const Json good = {{"a", 3}, {"b", "t"}};
  const ArgumentReader args("c", good);
  const Result<Pair> read = read_into<Pair>(args.integer("a"), args.text("b"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->first, 3);
  EXPECT_EQ(read->second, "t");
}

}  // namespace
}  // namespace corvella::testing
