#include "store/text_index.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "common/utf8.h"

namespace corvella::store {
namespace {

// Each run as an FTS5 string: in double quotes, its own quotes doubled.
std::string quoted(std::string_view run) {
  std::string out = "\"";
  for (char c : run) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace

std::optional<std::string> trigram_query(std::string_view search) {
  search = search.substr(0, search.find('\0'));
  if (!is_valid_utf8(search)) return std::nullopt;

  std::vector<std::string_view> runs;
  std::vector<std::size_t> starts;  // character starts of the current literal stretch
  const auto close_stretch = [&](std::size_t end) {
    for (std::size_t i = 0; i + 3 <= starts.size(); ++i) {
      const std::size_t stop = i + 3 < starts.size() ? starts[i + 3] : end;
      runs.push_back(search.substr(starts[i], stop - starts[i]));
    }
    starts.clear();
  };
  for (std::size_t at = 0; at < search.size();) {
    if (search[at] == '%' || search[at] == '_') {
      close_stretch(at);
      ++at;
      continue;
    }
    starts.push_back(at);
    at += utf8_sequence_length(search, at);
  }
  close_stretch(search.size());

  std::unordered_set<std::string_view> seen;
  std::erase_if(runs, [&seen](std::string_view run) { return !seen.insert(run).second; });
  if (runs.empty()) return std::nullopt;
  // A long search: an even spread of its runs narrows about as well.
  std::string query;
  const std::size_t taken = std::min(runs.size(), kMaxTrigrams);
  for (std::size_t i = 0; i < taken; ++i) {
    if (!query.empty()) query += " AND ";
    query += quoted(runs[i * runs.size() / taken]);
  }
  return query;
}

}  // namespace corvella::store
