/*
 * Reads typed values out of a command's JSON arguments and turns each mismatch into an error that
 * names the command. Every reader looks its key up through find(), checks the JSON type and only
 * then converts, so a wrong type gives an error rather than an exception from the JSON library.
 * Required readers refuse an absent key, while the optional ones treat absent and null alike. The
 * integer readers share as_integer(), which sets what counts as an integer.
 */
#include "shell/bridge/arguments.h"

#include <limits>

namespace corvella {

namespace {

std::optional<std::int64_t> as_integer(const nlohmann::json& value) {
  // Unsigned is tested first because is_number_integer() is also true for unsigned values, and
  // reading a large one as signed would wrap. So 9223372036854775807 passes and
  // 9223372036854775808 gives nothing. A float such as 2.0 gives nothing either, even though it is
  // whole.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

Error ArgumentReader::refuse(std::string_view why) const {
  // Puts the command in front of the reason, as in "set_autostart: missing argument 'enabled'".
  return Error{std::string(command_) + ": " + std::string(why)};
}

// Null means the key is absent or the arguments are not an object. A key whose value is JSON null
// still gives a pointer, so required readers call it mistyped, not missing. The pointer leads into
// the arguments and is not owned by the caller.
const nlohmann::json* ArgumentReader::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  const auto found = args_.find(key);
  return found == args_.end() ? nullptr : &*found;
}

Error ArgumentReader::missing(const char* key) const { return refuse(std::string("missing argument '") + key + "'"); }

Error ArgumentReader::mistyped(const char* key, std::string_view what) const {
  return refuse(std::string("argument '") + key + "' must be " + std::string(what));
}

Result<bool> ArgumentReader::boolean(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return missing(key);
  if (!value->is_boolean()) return mistyped(key, "a boolean");
  return value->get<bool>();
}

Result<std::string> ArgumentReader::text(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return missing(key);
  if (!value->is_string()) return mistyped(key, "a string");
  return value->get<std::string>();
}

Result<double> ArgumentReader::number(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return missing(key);
  if (!value->is_number()) return mistyped(key, "a number");
  // Integers are accepted too; beyond 2^53 a double can no longer hold each of them exactly.
  return value->get<double>();
}

Result<std::uint8_t> ArgumentReader::byte(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return missing(key);
  const std::optional<std::int64_t> number = as_integer(*value);
  // The range is checked before narrowing, since the cast would turn 256 into 0.
  if (!number || *number < 0 || *number > 255) return mistyped(key, "an integer from 0 to 255");
  return static_cast<std::uint8_t>(*number);
}

Result<std::int64_t> ArgumentReader::integer(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return missing(key);
  const std::optional<std::int64_t> number = as_integer(*value);
  if (!number) return mistyped(key, "an integer");
  return *number;
}

Result<std::optional<std::string>> ArgumentReader::optional_text(const char* key) const {
  const nlohmann::json* value = find(key);
  // Only absent and null mean no value; an empty string comes back as a text that is present.
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return mistyped(key, "a string or null");
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::optional<std::int64_t>> ArgumentReader::optional_integer(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::int64_t>{};
  const std::optional<std::int64_t> number = as_integer(*value);
  if (!number) return mistyped(key, "an integer or null");
  return number;
}

Result<std::optional<std::int64_t>> ArgumentReader::optional_positive_integer(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::int64_t>{};
  const std::optional<std::int64_t> number = as_integer(*value);
  // Zero is refused here, unlike in optional_non_negative_integer().
  if (!number || *number < 1) return mistyped(key, "an integer of at least 1 or null");
  return number;
}

Result<std::optional<std::int64_t>> ArgumentReader::optional_non_negative_integer(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::int64_t>{};
  const std::optional<std::int64_t> number = as_integer(*value);
  if (!number || *number < 0) return mistyped(key, "an integer of at least 0 or null");
  return number;
}

// An empty list is kept apart from no list: [] gives a vector without items, while absent or null
// gives no vector at all. One item that is not an integer refuses the whole list.
Result<std::optional<std::vector<std::int64_t>>> ArgumentReader::optional_integer_list(const char* key) const {
  using List = std::optional<std::vector<std::int64_t>>;
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null()) return List{};
  if (!value->is_array()) return mistyped(key, "a list of integers or null");
  std::vector<std::int64_t> list;
  list.reserve(value->size());
  for (const nlohmann::json& item : *value) {
    const std::optional<std::int64_t> number = as_integer(item);
    if (!number) return mistyped(key, "a list of integers or null");
    list.push_back(*number);
  }
  return List{std::move(list)};
}

Result<std::map<std::string, std::string, std::less<>>> ArgumentReader::optional_text_map(const char* key) const {
  std::map<std::string, std::string, std::less<>> map;
  const nlohmann::json* value = find(key);
  // Absent, null and {} all end as an empty map, so the caller cannot tell them apart.
  if (value == nullptr || value->is_null()) return map;
  if (!value->is_object()) return mistyped(key, "an object of texts or null");
  for (const auto& [name, item] : value->items()) {
    if (!item.is_string()) return mistyped(key, "an object of texts or null");
    map.emplace(name, item.get<std::string>());
  }
  return map;
}

Result<std::vector<std::string>> ArgumentReader::text_list(const char* key) const {
  const nlohmann::json* value = find(key);
  // An empty list is refused, so a successful result holds at least one text. An absent key gets
  // this same message, not the one from missing().
  if (value == nullptr || !value->is_array() || value->empty()) return mistyped(key, "a list of texts");
  std::vector<std::string> list;
  list.reserve(value->size());
  for (const nlohmann::json& item : *value) {
    if (!item.is_string()) return mistyped(key, "a list of texts");
    list.push_back(item.get<std::string>());
  }
  return list;
}

}  // namespace corvella
