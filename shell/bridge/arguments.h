// Reading a bridge call's argument object into typed values. Every refusal
// names the command and the argument, so the page's log says what to fix.
// Keys the command does not know are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace corvella {

class ArgumentReader {
 public:
  // `args` must outlive the reader.
  ArgumentReader(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  Result<bool> boolean(const char* key) const;
  Result<std::string> text(const char* key) const;
  // Any JSON number.
  Result<double> number(const char* key) const;
  // An integer from 0 to 255.
  Result<std::uint8_t> byte(const char* key) const;
  // Integers only: the pages write whole numbers without a fraction, so 1.0,
  // 1e3 or a number beyond 64 bits is a caller's mistake.
  Result<std::int64_t> integer(const char* key) const;

  // Absent and null are none.
  Result<std::optional<std::string>> optional_text(const char* key) const;
  Result<std::optional<std::int64_t>> optional_integer(const char* key) const;
  // An integer of at least 1 (counts such as a list's limit).
  Result<std::optional<std::int64_t>> optional_positive_integer(const char* key) const;
  // An integer of at least 0 (how many to skip, such as a list's offset).
  Result<std::optional<std::int64_t>> optional_non_negative_integer(const char* key) const;
  Result<std::optional<std::vector<std::int64_t>>> optional_integer_list(const char* key) const;
  // An object whose values are all texts; absent and null are an empty one.
  Result<std::map<std::string, std::string, std::less<>>> optional_text_map(const char* key) const;
  // A list of at least one text.
  Result<std::vector<std::string>> text_list(const char* key) const;

  // For arguments where absent and null mean different things.
  bool has(const char* key) const { return find(key) != nullptr; }

  // "<command>: <why>".
  Error refuse(std::string_view why) const;

 private:
  const nlohmann::json* find(const char* key) const;
  Error missing(const char* key) const;
  Error mistyped(const char* key, std::string_view what) const;

  std::string_view command_;
  const nlohmann::json& args_;
};

// Builds `Args` from every argument read; the first refusal, in the order
// given, is the answer.
template <typename Args, typename... T>
Result<Args> read_into(Result<T>... results) {
  std::optional<Error> refusal;
  ((refusal || results.ok() ? void() : void(refusal = results.error())), ...);
  if (refusal) return *refusal;
  return Args{std::move(results).value()...};
}

}  // namespace corvella
