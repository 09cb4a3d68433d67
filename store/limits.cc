#include "store/limits.h"

#include <string>

namespace corvella::store {
namespace {

// "4 KiB" or "4 MiB": how the README and the editor name the limits.
std::string binary_size(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

Status check_one(std::string_view field, std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return {};
  return Error{"The " + std::string(field) + " is too long: " + std::to_string(text.size()) + " bytes; the limit is " +
               binary_size(limit) + " (" + std::to_string(limit) + " bytes)."};
}

}  // namespace

Status check_prompt_sizes(std::string_view title, std::string_view body) {
  if (Status title_ok = check_one("title", title, kMaxTitleBytes); !title_ok) return title_ok;
  return check_one("body", body, kMaxBodyBytes);
}

}  // namespace corvella::store
