/*
 * Compares byte counts with fixed limits and words the refusals: both public checks go through one
 * helper, which returns success or an error quoting the limit as limit_text spells it.
 */
#include "store/limits.h"

#include <string>

#include "store/trim.h"

namespace corvella::store {
namespace {

// "4 KiB" or "4 MiB": how the README and the editor name the limits.
std::string binary_size(std::size_t bytes) {
  // MiB is tried first because its multiples also divide by 1024: 4 << 20 would otherwise read
  // "4096 KiB".
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

Status check_one(std::string_view field, std::string_view text, std::size_t limit) {
  // The limit itself is allowed: a title of 4096 bytes passes, 4097 fails.
  if (text.size() <= limit) return {};
  return Error{"The " + std::string(field) + " is too long: " + std::to_string(text.size()) + " bytes; the limit is " +
               limit_text(limit) + "."};
}

}  // namespace

std::string limit_text(std::size_t bytes) {
  return binary_size(bytes) + " (" + std::to_string(bytes) + " bytes)";
}

Status check_prompt_sizes(std::string_view title, std::string_view body) {
  // The title goes first, so when both are too long only the title is reported.
  if (Status title_ok = check_one("title", title, kMaxTitleBytes); !title_ok) return title_ok;
  return check_one("body", body, kMaxBodyBytes);
}

Status check_name(NameKind kind, std::string_view name) {
  const std::string_view field = kind == NameKind::tag ? "tag name" : "collection name";
  // Surrounding white space counts neither towards the limit nor in the size reported.
  return check_one(field, trim_white_space(name), kMaxNameBytes);
}

}  // namespace corvella::store
