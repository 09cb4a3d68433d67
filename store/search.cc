#include "store/search.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "store/fold.h"
#include "store/live_list.h"
#include "store/text_index.h"
#include "store/usage.h"

namespace corvella::store {
namespace {

// Where a word matched, in the order of weight: the title counts most.
enum class Field : std::uint8_t { none = 0, body = 1, collection = 2, tags = 3, title = 4 };

struct WordMatch {
  MatchClass match = MatchClass::none;
  Field field = Field::none;
  int quality = 0;

  bool better_than(const WordMatch& other) const {
    if (match != other.match) return match > other.match;
    if (field != other.field) return field > other.field;
    return quality > other.quality;
  }
};

// A word's worth within a class: the field first, then its own class, then how well.
int points(const WordMatch& word) {
  return static_cast<int>(word.field) * 100 + static_cast<int>(word.match) * 15 + word.quality / 10;
}

// A prompt's frecency lifts it within its class by up to one field's worth.
int use_points(std::int64_t frecency) { return static_cast<int>(std::min<std::int64_t>(frecency, 1000) / 10); }

struct Candidate {
  const CachedPrompt* prompt = nullptr;
  std::array<WordMatch, kMaxSearchWords> words{};
  MatchClass match = MatchClass::none;  // the weakest word's class
  int score = 0;
  bool pinned = false;
};

bool in_filter(const CachedPrompt& prompt, std::optional<std::int64_t> collection_id,
               const std::optional<std::vector<std::int64_t>>& tag_ids) {
  if (collection_id && prompt.collection_id != collection_id) return false;
  if (!tag_ids || tag_ids->empty()) return true;
  return std::ranges::any_of(prompt.tag_ids, [&](std::int64_t tag) {
    return std::ranges::find(*tag_ids, tag) != tag_ids->end();
  });
}

void settle(Candidate& candidate, std::size_t word_count, const std::unordered_map<std::int64_t, std::int64_t>& uses) {
  candidate.match = MatchClass::exact;
  candidate.score = 0;
  for (std::size_t w = 0; w < word_count; ++w) {
    candidate.match = std::min(candidate.match, candidate.words[w].match);
    candidate.score += points(candidate.words[w]);
  }
  if (const auto used = uses.find(candidate.prompt->id); used != uses.end()) candidate.score += use_points(used->second);
}

// The words each tag and collection name matches, once per search: names are few, prompts many.
using NameMatches = std::unordered_map<std::int64_t, std::array<TermMatch, kMaxSearchWords>>;
NameMatches match_names(const std::unordered_map<std::int64_t, std::u32string>& names, const SearchWords& words) {
  NameMatches matches;
  for (const auto& [id, name] : names) {
    std::array<TermMatch, kMaxSearchWords> found{};
    bool any = false;
    for (std::size_t w = 0; w < words.folded.size(); ++w) {
      found[w] = match_term(words.folded[w], name);
      any = any || found[w].match != MatchClass::none;
    }
    if (any) matches.emplace(id, found);
  }
  return matches;
}

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool ascii_contains_folded(std::string_view text, std::string_view lower_word) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), lower_word.begin(), lower_word.end(),
                     [&](char a, char b) { return lower(a) == b; }) != text.end();
}

// Where in the folded body the word first occurs; npos when it does not.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}
  std::size_t find(const std::u32string& word, const std::string& ascii_word) {
    // Plain ASCII on both sides needs no folding; most bodies are.
    if (!ascii_word.empty() && !folded_) {
      if (ascii_contains_folded(body_, ascii_word)) return position_of(word);
      if (is_ascii(body_)) return std::u32string::npos;
    }
    return position_of(word);
  }

 private:
  std::size_t position_of(const std::u32string& word) {
    if (!folded_) folded_ = fold(body_);
    return folded_->find(word);
  }
  std::string_view body_;
  std::optional<std::u32string> folded_;
};

constexpr std::string_view kIndexRows = "SELECT rowid FROM prompts_text WHERE prompts_text MATCH ?";
constexpr std::string_view kBodiesOf =
    "SELECT id, body FROM prompts WHERE id IN (SELECT value FROM json_each(?)) AND deleted_at IS NULL";
constexpr std::string_view kLiveBodies = "SELECT id, body FROM prompts WHERE deleted_at IS NULL";
// Past this many bodies to read, one pass over the table beats looking each up.
constexpr std::size_t kBodiesByIdLimit = 20000;

Result<std::vector<std::int64_t>> index_rows(Database& database, const std::string& query) {
  std::vector<std::int64_t> rows;
  Status read = database.query(kIndexRows, {std::string_view(query)}, [&rows](const Row& row) {
    rows.push_back(row.integer(0));
  });
  if (!read) return read.error();
  std::ranges::sort(rows);
  return rows;
}

// Lets words that did not match (or only fuzzily) match in the body: such a
// prompt matches as a substring there.
Status match_bodies(Database& database, const SearchWords& words, std::vector<Candidate>& candidates,
                    const std::unordered_map<std::int64_t, std::int64_t>& uses) {
  const std::size_t count = words.folded.size();
  // The rows the text index holds each word in: a body without them cannot help.
  std::vector<std::optional<std::vector<std::int64_t>>> indexed(count);
  std::vector<std::string> ascii(count);
  for (std::size_t w = 0; w < count; ++w) {
    if (auto query = trigram_query(words.typed[w])) {
      auto rows = index_rows(database, *query);
      if (!rows) return rows.error();
      indexed[w] = std::move(*rows);
    }
    if (const std::string text = to_utf8(words.folded[w]); is_ascii(text)) ascii[w] = text;
  }
  std::unordered_map<std::int64_t, Candidate*> wanted;
  for (Candidate& candidate : candidates) {
    bool helps = false;
    bool possible = true;
    for (std::size_t w = 0; w < count && possible; ++w) {
      if (candidate.words[w].match >= MatchClass::substring) continue;
      const bool may_hold =
          !indexed[w] || std::ranges::binary_search(*indexed[w], candidate.prompt->id);
      if (may_hold) helps = true;
      else if (candidate.words[w].match == MatchClass::none) possible = false;
    }
    if (helps && possible) wanted.emplace(candidate.prompt->id, &candidate);
  }
  if (wanted.empty()) return {};
  const auto check = [&](const Row& row) {
    const auto found = wanted.find(row.integer(0));
    if (found == wanted.end()) return;
    Candidate& candidate = *found->second;
    BodyReader body(row.text_view(1));
    for (std::size_t w = 0; w < count; ++w) {
      if (candidate.words[w].match >= MatchClass::substring) continue;
      const std::size_t at = body.find(words.folded[w], ascii[w]);
      if (at == std::u32string::npos) continue;
      candidate.words[w] = {MatchClass::substring, Field::body, 99 - static_cast<int>(std::min<std::size_t>(at, 99))};
    }
    settle(candidate, count, uses);
  };
  if (wanted.size() > kBodiesByIdLimit) return database.query(kLiveBodies, {}, check);
  nlohmann::json ids = nlohmann::json::array();
  for (const auto& [id, candidate] : wanted) ids.push_back(id);
  const std::string list = ids.dump();
  return database.query(kBodiesOf, {std::string_view(list)}, check);
}

bool by_update(const CachedPrompt& a, const CachedPrompt& b) {
  if (a.updated_at != b.updated_at) return a.updated_at > b.updated_at;
  return a.id > b.id;
}

std::vector<std::int64_t> window_of(const std::vector<const CachedPrompt*>& ordered, const ListWindow& window) {
  std::size_t from = static_cast<std::size_t>(window.offset.value_or(0));
  if (window.after) {
    const CachedPrompt mark{window.after->id, window.after->updated_at, {}, {}, {}};
    from = static_cast<std::size_t>(
        std::ranges::find_if(ordered, [&](const CachedPrompt* p) { return by_update(mark, *p); }) - ordered.begin());
  }
  std::vector<std::int64_t> ids;
  const std::size_t to = window.limit ? std::min(ordered.size(), from + static_cast<std::size_t>(*window.limit))
                                      : ordered.size();
  for (std::size_t i = from; i < to; ++i) ids.push_back(ordered[i]->id);
  return ids;
}

bool has_wildcards(std::string_view text) { return text.find_first_of("%_") != std::string_view::npos; }

}  // namespace

std::optional<ListOrder> list_order_from(std::string_view name) {
  if (name == "updated") return ListOrder::updated;
  if (name == "relevance") return ListOrder::relevance;
  return std::nullopt;
}

Result<RankedIds> rank_matches(Database& database, SearchCache& cache, const SearchRequest& request) {
  const ListOrder order = request.order == ListOrder::updated ? ListOrder::updated : ListOrder::relevance;
  if (order == ListOrder::relevance && request.window.after) {
    return Error{"A list by relevance is paged by the number of prompts skipped, not after a prompt"};
  }
  if (Status fresh = cache.refresh(database); !fresh) return fresh.error();
  RankedIds ranked{{}, split_search(request.search)};
  const SearchWords& words = ranked.words;
  const std::size_t count = words.folded.size();
  if (count == 0) return ranked;

  auto uses = frecencies(database);
  if (!uses) return uses.error();
  auto pick = picked_for(database, words.key);
  if (!pick) return pick.error();
  const std::optional<std::int64_t> pinned = order == ListOrder::relevance ? *pick : std::nullopt;

  const NameMatches tag_matches = match_names(cache.tag_names(), words);
  const NameMatches collection_matches = match_names(cache.collection_names(), words);
  const std::optional<std::vector<std::int64_t>> no_tags;
  const auto& tag_ids = request.tag_ids ? *request.tag_ids : no_tags;

  std::vector<Candidate> candidates;
  std::size_t strong = 0;
  bool pinned_strong = false;
  for (const CachedPrompt& prompt : cache.prompts()) {
    if (!in_filter(prompt, request.collection_id, tag_ids)) continue;
    Candidate candidate;
    candidate.prompt = &prompt;
    candidate.pinned = pinned == prompt.id;
    for (std::size_t w = 0; w < count; ++w) {
      WordMatch& best = candidate.words[w];
      const TermMatch title = match_term(words.folded[w], prompt.title);
      best = {title.match, title.match == MatchClass::none ? Field::none : Field::title, title.quality};
      for (const std::int64_t tag : prompt.tag_ids) {
        const auto found = tag_matches.find(tag);
        if (found == tag_matches.end() || found->second[w].match == MatchClass::none) continue;
        const WordMatch in_tag{found->second[w].match, Field::tags, found->second[w].quality};
        if (in_tag.better_than(best)) best = in_tag;
      }
      if (prompt.collection_id) {
        const auto found = collection_matches.find(*prompt.collection_id);
        if (found != collection_matches.end() && found->second[w].match != MatchClass::none) {
          const WordMatch in_collection{found->second[w].match, Field::collection, found->second[w].quality};
          if (in_collection.better_than(best)) best = in_collection;
        }
      }
    }
    settle(candidate, count, *uses);
    // The whole search is the title: exact, whatever the words were one by one.
    if (count > 1 && prompt.title.size() >= words.whole.size() && collapse_spaces(prompt.title) == words.whole) {
      candidate.match = MatchClass::exact;
    }
    if (candidate.match > MatchClass::substring) {
      ++strong;
      pinned_strong = pinned_strong || candidate.pinned;
    }
    candidates.push_back(candidate);
  }

  // The body only decides among prompts no stronger than a substring match,
  // so a window that the stronger ones fill needs no body read.
  const auto end = request.window.limit
                       ? std::optional<std::size_t>(request.window.offset.value_or(0) + *request.window.limit)
                       : std::nullopt;
  const bool bodies_needed = order == ListOrder::updated || !end || strong < *end || (pinned && !pinned_strong);
  if (bodies_needed) {
    if (Status read = match_bodies(database, words, candidates, *uses); !read) return read.error();
    // "%" and "_" keep their meaning of the plain substring search: its matches rank as substrings.
    if (has_wildcards(request.search)) {
      auto plain = substring_rows(database, request.search, request.collection_id, tag_ids, {});
      if (!plain) return plain.error();
      std::unordered_set<std::int64_t> found;
      for (const PromptRow& row : *plain) found.insert(row.id);
      for (Candidate& candidate : candidates) {
        if (found.contains(candidate.prompt->id) && candidate.match < MatchClass::substring) {
          candidate.match = MatchClass::substring;
          candidate.score = std::max(candidate.score, static_cast<int>(count) * points({MatchClass::substring, Field::body, 0}));
        }
      }
    }
  }
  std::erase_if(candidates, [](const Candidate& c) { return c.match == MatchClass::none; });

  std::vector<const CachedPrompt*> ordered;
  ordered.reserve(candidates.size());
  if (order == ListOrder::updated) {
    // The cache is in update order already.
    for (const Candidate& candidate : candidates) ordered.push_back(candidate.prompt);
  } else {
    const auto before = [](const Candidate& a, const Candidate& b) {
      if (a.pinned != b.pinned) return a.pinned;
      if (a.match != b.match) return a.match > b.match;
      if (a.score != b.score) return a.score > b.score;
      return by_update(*a.prompt, *b.prompt);
    };
    if (end && *end < candidates.size()) {
      std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(*end), candidates.end(),
                        before);
      candidates.resize(*end);
    } else {
      std::ranges::sort(candidates, before);
    }
    for (const Candidate& candidate : candidates) ordered.push_back(candidate.prompt);
  }
  ranked.ids = window_of(ordered, request.window);
  return ranked;
}

Result<std::vector<std::int64_t>> rank_by_use(Database& database, SearchCache& cache,
                                              std::optional<std::int64_t> collection_id,
                                              const std::optional<std::vector<std::int64_t>>& tag_ids,
                                              const ListWindow& window) {
  if (window.after) return Error{"A list by relevance is paged by the number of prompts skipped, not after a prompt"};
  if (Status fresh = cache.refresh(database); !fresh) return fresh.error();
  auto uses = frecencies(database);
  if (!uses) return uses.error();
  std::vector<const CachedPrompt*> used;
  std::vector<const CachedPrompt*> rest;
  for (const CachedPrompt& prompt : cache.prompts()) {
    if (!in_filter(prompt, collection_id, tag_ids)) continue;
    (uses->contains(prompt.id) ? used : rest).push_back(&prompt);
  }
  // Stable: equally used prompts keep the update order.
  std::ranges::stable_sort(used, [&](const CachedPrompt* a, const CachedPrompt* b) {
    return uses->at(a->id) > uses->at(b->id);
  });
  used.insert(used.end(), rest.begin(), rest.end());
  return window_of(used, window);
}

}  // namespace corvella::store
