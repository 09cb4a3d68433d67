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

// Left uninitialised in a candidate's array past the search's words: a
// search scores every title, so nothing is done per word it does not have.
struct WordMatch {
  MatchClass match;
  Field field;
  std::int16_t quality;

  bool better_than(const WordMatch& other) const {
    if (match != other.match) return match > other.match;
    if (field != other.field) return field > other.field;
    return quality > other.quality;
  }
};

// A word's worth within a class: the field first, then its own class, then how well.
int points(const WordMatch& word) {
  return static_cast<int>(word.field) * 1000 + static_cast<int>(word.match) * 100 + word.quality;
}

// A prompt's frecency lifts it within its class by up to one field's worth:
// a use this week is worth a better class of match in the same field.
int use_points(std::int64_t frecency) { return static_cast<int>(std::min<std::int64_t>(frecency, 1000)); }

using Words = std::array<WordMatch, kMaxSearchWords>;
constexpr std::uint32_t kNoWords = UINT32_MAX;

// Small, as most prompts of a large library are candidates of a short
// search; only those the body may still help keep their words' matches.
struct Candidate {
  const CachedPrompt* prompt = nullptr;
  MatchClass match = MatchClass::none;  // the weakest word's class
  bool pinned = false;
  int score = 0;
  std::uint32_t words_at = kNoWords;  // in the kept words, when one is weaker than a substring
};

bool in_filter(const CachedPrompt& prompt, std::optional<std::int64_t> collection_id,
               const std::optional<std::vector<std::int64_t>>& tag_ids) {
  if (collection_id && prompt.collection_id != collection_id) return false;
  if (!tag_ids || tag_ids->empty()) return true;
  return std::ranges::any_of(prompt.tag_ids, [&](std::int64_t tag) {
    return std::ranges::find(*tag_ids, tag) != tag_ids->end();
  });
}

void settle(Candidate& candidate, const Words& words, std::size_t word_count,
            const std::unordered_map<std::int64_t, std::int64_t>& uses) {
  candidate.match = MatchClass::exact;
  candidate.score = 0;
  for (std::size_t w = 0; w < word_count; ++w) {
    candidate.match = std::min(candidate.match, words[w].match);
    candidate.score += points(words[w]);
  }
  if (uses.empty()) return;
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

// Where the lower-case ASCII word occurs in the text, ignoring ASCII case; npos when it does not.
std::size_t ascii_find_folded(std::string_view text, std::string_view lower_word) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto at = std::search(text.begin(), text.end(), lower_word.begin(), lower_word.end(),
                              [&](char a, char b) { return lower(a) == b; });
  return at == text.end() ? std::u32string::npos : static_cast<std::size_t>(at - text.begin());
}

// Where in the folded body the word first occurs; npos when it does not.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}
  std::size_t find(const std::u32string& word, const std::string& ascii_word) {
    // Plain ASCII on both sides needs no folding; most bodies are.
    if (!ascii_word.empty() && !folded_) {
      // A byte offset: the position only weighs the match, so near enough.
      if (const std::size_t at = ascii_find_folded(body_, ascii_word); at != std::u32string::npos) return at;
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
// The listed ids drive the join, so each body is read by its rowid, never by a scan.
constexpr std::string_view kBodiesOf =
    "SELECT p.id, p.body FROM json_each(?) j CROSS JOIN prompts p ON p.id = j.value WHERE p.deleted_at IS NULL";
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

// The rows the text index holds each word in (words of three characters or
// more): a body without them cannot match it.
using IndexedRows = std::vector<std::optional<std::vector<std::int64_t>>>;
Result<IndexedRows> indexed_rows(Database& database, const SearchWords& words) {
  IndexedRows indexed(words.folded.size());
  for (std::size_t w = 0; w < words.folded.size(); ++w) {
    if (auto query = trigram_query(words.typed[w])) {
      auto rows = index_rows(database, *query);
      if (!rows) return rows.error();
      indexed[w] = std::move(*rows);
    }
  }
  return indexed;
}

bool may_hold(const IndexedRows& indexed, std::size_t word, std::int64_t id) {
  return !indexed[word] || std::ranges::binary_search(*indexed[word], id);
}

// Lets words that did not match (or only fuzzily) match in the body: such a
// prompt matches as a substring there.
Status match_bodies(Database& database, const SearchWords& words, const IndexedRows& indexed,
                    std::vector<Candidate>& candidates, std::vector<Words>& kept,
                    const std::unordered_map<std::int64_t, std::int64_t>& uses) {
  const std::size_t count = words.folded.size();
  std::vector<std::string> ascii(count);
  for (std::size_t w = 0; w < count; ++w) {
    if (const std::string text = to_utf8(words.folded[w]); is_ascii(text)) ascii[w] = text;
  }
  std::unordered_map<std::int64_t, Candidate*> wanted;
  for (Candidate& candidate : candidates) {
    if (candidate.words_at == kNoWords) continue;
    const Words& matched = kept[candidate.words_at];
    bool helps = false;
    bool possible = true;
    for (std::size_t w = 0; w < count && possible; ++w) {
      if (matched[w].match >= MatchClass::substring) continue;
      if (may_hold(indexed, w, candidate.prompt->id)) helps = true;
      else if (matched[w].match == MatchClass::none) possible = false;
    }
    if (helps && possible) wanted.emplace(candidate.prompt->id, &candidate);
  }
  if (wanted.empty()) return {};
  const auto check = [&](const Row& row) {
    const auto found = wanted.find(row.integer(0));
    if (found == wanted.end()) return;
    Candidate& candidate = *found->second;
    Words& matched = kept[candidate.words_at];
    BodyReader body(row.text_view(1));
    for (std::size_t w = 0; w < count; ++w) {
      if (matched[w].match >= MatchClass::substring) continue;
      const std::size_t at = body.find(words.folded[w], ascii[w]);
      if (at == std::u32string::npos) continue;
      // Where in a body says little: body matches tie, and use or the update order decides.
      matched[w] = {MatchClass::substring, Field::body, 50};
    }
    settle(candidate, matched, count, uses);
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
    const CachedPrompt mark{window.after->id, window.after->updated_at, {}, {}, {}, 0};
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

  std::array<std::uint64_t, kMaxSearchWords> word_bits{};
  for (std::size_t w = 0; w < count; ++w) word_bits[w] = character_bits(words.folded[w]);
  std::vector<Words> kept;
  Words matched;
  // Scores the prompt's title, tags and collection; `matched` holds each word's best.
  const auto evaluate = [&](const CachedPrompt& prompt, bool score_fuzzy) {
    Candidate candidate;
    candidate.prompt = &prompt;
    candidate.pinned = pinned == prompt.id;
    for (std::size_t w = 0; w < count; ++w) {
      WordMatch& best = matched[w];
      const TermMatch title = may_match(word_bits[w], prompt.title_bits)
                                  ? match_term(words.folded[w], prompt.title, nullptr, score_fuzzy)
                                  : TermMatch{};
      best = {title.match, title.match == MatchClass::none ? Field::none : Field::title,
              static_cast<std::int16_t>(title.quality)};
      if (!tag_matches.empty()) for (const std::int64_t tag : prompt.tag_ids) {
        const auto found = tag_matches.find(tag);
        if (found == tag_matches.end() || found->second[w].match == MatchClass::none) continue;
        const WordMatch in_tag{found->second[w].match, Field::tags, static_cast<std::int16_t>(found->second[w].quality)};
        if (in_tag.better_than(best)) best = in_tag;
      }
      if (prompt.collection_id && !collection_matches.empty()) {
        const auto found = collection_matches.find(*prompt.collection_id);
        if (found != collection_matches.end() && found->second[w].match != MatchClass::none) {
          const WordMatch in_collection{found->second[w].match, Field::collection,
                                        static_cast<std::int16_t>(found->second[w].quality)};
          if (in_collection.better_than(best)) best = in_collection;
        }
      }
    }
    settle(candidate, matched, count, *uses);
    // The whole search is the title: exact, whatever the words were one by one.
    if (count > 1 && prompt.title.size() >= words.whole.size() && collapse_spaces(prompt.title) == words.whole) {
      candidate.match = MatchClass::exact;
    }
    return candidate;
  };
  const auto keep_if_weak = [&](Candidate& candidate) {
    for (std::size_t w = 0; w < count; ++w) {
      if (matched[w].match < MatchClass::substring) {
        candidate.words_at = static_cast<std::uint32_t>(kept.size());
        kept.push_back(matched);
        return;
      }
    }
  };

  // Prompts some word matched nowhere but in the body, perhaps: looked at
  // again only if the body is read.
  struct Unmatched {
    const CachedPrompt* prompt;
    std::uint32_t words_nowhere;  // a bit for each word that matched nothing
  };
  std::vector<Unmatched> unmatched;
  std::vector<Candidate> candidates;
  std::size_t strong = 0;
  bool pinned_strong = false;
  for (const CachedPrompt& prompt : cache.prompts()) {
    if (!in_filter(prompt, request.collection_id, tag_ids)) continue;
    Candidate candidate = evaluate(prompt, false);
    if (candidate.match == MatchClass::none) {
      std::uint32_t nowhere = 0;
      for (std::size_t w = 0; w < count; ++w) {
        if (matched[w].match == MatchClass::none) nowhere |= 1U << w;
      }
      unmatched.push_back({&prompt, nowhere});
      continue;
    }
    if (candidate.match > MatchClass::substring) {
      ++strong;
      pinned_strong = pinned_strong || candidate.pinned;
    }
    keep_if_weak(candidate);
    candidates.push_back(candidate);
  }

  // The body only decides among prompts no stronger than a substring match,
  // so a window that the stronger ones fill needs no body read.
  const auto end = request.window.limit
                       ? std::optional<std::size_t>(request.window.offset.value_or(0) + *request.window.limit)
                       : std::nullopt;
  const bool bodies_needed = order == ListOrder::updated || !end || strong < *end || (pinned && !pinned_strong);
  if (!bodies_needed) {
    // The window holds only stronger matches than these.
    std::erase_if(candidates, [](const Candidate& c) { return c.match <= MatchClass::substring; });
  } else {
    auto indexed = indexed_rows(database, words);
    if (!indexed) return indexed.error();
    // Only those whose body the index says may hold every word they lack.
    for (const Unmatched& one : unmatched) {
      bool possible = true;
      for (std::size_t w = 0; w < count && possible; ++w) {
        if ((one.words_nowhere & (1U << w)) != 0) possible = may_hold(*indexed, w, one.prompt->id);
      }
      if (!possible) continue;
      Candidate candidate = evaluate(*one.prompt, false);
      keep_if_weak(candidate);
      candidates.push_back(candidate);
    }
    if (Status read = match_bodies(database, words, *indexed, candidates, kept, *uses); !read) return read.error();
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
    if (order == ListOrder::relevance) {
      // Fuzzy matches rank below all others: scored only when the window reaches them.
      std::size_t above_fuzzy = 0;
      bool pinned_above = false;
      for (const Candidate& candidate : candidates) {
        if (candidate.match <= MatchClass::fuzzy) continue;
        ++above_fuzzy;
        pinned_above = pinned_above || candidate.pinned;
      }
      if (end && above_fuzzy >= *end && (!pinned || pinned_above)) {
        std::erase_if(candidates, [](const Candidate& c) { return c.match == MatchClass::fuzzy && !c.pinned; });
      } else {
        for (Candidate& candidate : candidates) {
          if (candidate.match != MatchClass::fuzzy) continue;
          const std::uint32_t at = candidate.words_at;
          const Words read_bodies = kept[at];
          candidate = evaluate(*candidate.prompt, true);
          // What the bodies gave stays: a substring there beats a fuzzy title.
          for (std::size_t w = 0; w < count; ++w) {
            if (read_bodies[w].field == Field::body && read_bodies[w].better_than(matched[w])) matched[w] = read_bodies[w];
          }
          settle(candidate, matched, count, *uses);
          candidate.words_at = at;
          kept[at] = matched;
        }
      }
    }
  }
  std::erase_if(candidates, [](const Candidate& c) { return c.match == MatchClass::none; });

  std::vector<const CachedPrompt*> ordered;
  ordered.reserve(candidates.size());
  if (order == ListOrder::updated) {
    for (const Candidate& candidate : candidates) ordered.push_back(candidate.prompt);
    std::ranges::sort(ordered, [](const CachedPrompt* a, const CachedPrompt* b) { return by_update(*a, *b); });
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
