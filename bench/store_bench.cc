// Store operations over libraries of 1k, 10k and 100k prompts.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "shell/bridge/store_routes.h"
#include "store/database.h"
#include "store/integrity.h"
#include "store/live_list.h"
#include "store/migrations.h"
#include "store/prompt_store.h"
#include "store/records_json.h"
#include "store/sql_service.h"

namespace corvella::store {
namespace {

// Builds libraries of generated prompts and times the store's lists, searches, counts, saves and
// JSON conversion on them. For each size main calls build_library, then the register functions,
// which hand closures to the benchmark library; nothing is timed until all of them are registered.
// The closures refer to the Library and its store, so the libraries must outlive the run.
// Registration itself runs queries, to find the view sizes and cursors that some benchmarks need.
// Most timed loops go through run_or_skip, which turns an exception into a skipped benchmark.
constexpr int kCollections = 50;
constexpr int kTags = 40;
// A word found in about 3% of the prompts, written capitalised; the search types it in lower case.
constexpr const char* kRareWord = "Quillfeather";
constexpr const char* kSearch = "quillfeather";
// Found nowhere: the search reads every title and body.
constexpr const char* kNoMatch = "zzqxj";
// A syllable in most prompts: a window from the first rows, the whole list
// through the text index's longest lists.
constexpr const char* kCommonSearch = "ren";
// Common runs of three in an order few prompts have.
constexpr const char* kScatteredSearch = "renka velmi";
// The shares are compared with a draw from 0 to 1, so they hold on average: about 300 of 10,000
// prompts get the rare word, 200 are trashed and 7,000 are filed.
constexpr double kRareShare = 0.03;
constexpr double kTrashedShare = 0.02;
constexpr double kFiledShare = 0.7;
// The migration that adds the indexes of the list orders.
constexpr std::int64_t kListIndexesVersion = 8;
// The library page's window of rows.
constexpr std::int64_t kWindowRows = 200;

using bench::must;

// Word-like text: a fixed vocabulary of syllable words, common ones far more
// frequent than rare ones.
class TextMaker {
 public:
  // Makes 3,000 words of one to four syllables; the same word may come up twice. The generator is
  // shared with the caller and must outlive this object. Each draw moves it on, so one more draw
  // anywhere changes all the text that follows. The syllables must stay lower-case ASCII, as the
  // capitalising below relies on it.
  explicit TextMaker(std::mt19937_64& random) : random_(random) {
    const char* syllables[] = {"ka",  "lo", "mi", "ren", "sa", "tu",  "vel", "no", "qua", "di",  "ber", "shi",
                               "tor", "an", "el", "gri", "po", "zen", "ul",  "fa", "ste", "mor", "ic",  "ly"};
    std::uniform_int_distribution<int> pick(0, std::size(syllables) - 1);
    std::uniform_int_distribution<int> count(1, 4);
    for (int i = 0; i < 3000; ++i) {
      std::string word;
      for (int s = count(random_); s > 0; --s) word += syllables[pick(random_)];
      words_.push_back(word);
    }
  }

  const std::string& word() {
    // Zipf-like: index = N^u - 1 for u uniform in [0, 1).
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    // With 3,000 words, u = 0 gives 1 - 1 = 0 and u = 0.5 gives 54 - 1 = 53, so about half of all
    // draws land on the first 54 words.
    const auto index = static_cast<std::size_t>(std::pow(static_cast<double>(words_.size()), u)) - 1;
    // The cap keeps the index in range whatever the rounding of pow. The reference points into
    // words_ and lasts as long as this object.
    return words_[std::min(index, words_.size() - 1)];
  }

  std::string body() {
    // The length is a lower bound: the loop stops once the text reaches it. The last word adds at
    // most 12 letters and 2 characters of punctuation, so the 20 spare bytes reserved below are
    // enough to avoid a reallocation.
    const std::size_t length = std::uniform_int_distribution<std::size_t>(200, 2000)(random_);
    std::string text;
    text.reserve(length + 20);
    bool sentence_start = true;
    while (text.size() < length) {
      std::string next = word();
      // Shifts a lower-case ASCII letter to its capital, such as k to K; any other first byte
      // would come out wrong.
      if (sentence_start) next[0] = static_cast<char>(next[0] - 'a' + 'A');
      text += next;
      // Of the 20 values, 0 and 1 end the sentence, 0 with a line break as well, 2 adds a comma
      // and the other 17 leave a plain space. Sentences so run to about ten words.
      const int mark = std::uniform_int_distribution<int>(0, 19)(random_);
      sentence_start = mark < 2;
      text += mark == 0 ? ".\n" : mark == 1 ? ". " : mark == 2 ? ", " : " ";
    }
    return text;
  }

  std::string title() {
    std::string text;
    // At least two words are drawn, so the text is not empty when its first letter is capitalised
    // below.
    for (int words = std::uniform_int_distribution<int>(2, 6)(random_); words > 0; --words) {
      if (!text.empty()) text += ' ';
      text += word();
    }
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
  }

 private:
  std::mt19937_64& random_;
  std::vector<std::string> words_;
};

// Formats seconds since 1970 as UTC, so 1672531200 becomes 2023-01-01 00:00:00. In this form the
// order of the text is the order in time.
std::string timestamp(std::time_t seconds) {
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  // Exactly the 19 characters of the format and the closing zero; a longer format needs a larger
  // buffer.
  char text[20];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// A migrated library in its own folder, removed at the end.
struct Library {
  bench::TempFolder folder{"corvella-bench"};
  std::optional<Database> database;
  std::optional<PromptStore> store;
  std::vector<std::int64_t> collections;
  std::vector<std::int64_t> tags;
  std::int64_t sample_id = 0;
  int size = 0;

  // The store goes before the database it was built on, and both go before the folder member
  // removes the files under them.
  ~Library() {
    store.reset();
    database.reset();
  }
};

// Returned by pointer so that the Library keeps its address while main's vector grows; the
// registered closures hold references into it.
std::unique_ptr<Library> build_library(int size) {
  auto library = std::make_unique<Library>();
  library->size = size;
  const auto file = must(open_and_migrate(library->folder.path, kDatabaseUrl, migration_list()));
  library->database.emplace(must(Database::open(file)));
  Database& db = *library->database;

  std::mt19937_64 random(size);  // the same library every run
  TextMaker text(random);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  const std::time_t start = 1'672'531'200;  // 2023-01-01
  // Up to 730 days in seconds, added to the start for the creation time. A quarter of a second
  // draw gives the update time, at most about half a year later and never before the creation.
  std::uniform_int_distribution<std::time_t> moment(0, 2 * 365 * 24 * 3600);

  // All the rows go in as one transaction, since a commit for each of 100,000 prompts and their
  // tags would make the build very slow.
  must(db.execute_script("BEGIN"));
  for (int i = 0; i < kCollections; ++i) {
    const std::string name = text.title();
    library->collections.push_back(
        must(db.execute("INSERT INTO collections (name) VALUES (?)", {name})).last_insert_id);
  }
  for (int i = 0; i < kTags; ++i) {
    // The number keeps tag names distinct, because word() often returns the same common word.
    const std::string name = text.word() + "-" + std::to_string(i);
    library->tags.push_back(must(db.execute("INSERT INTO tags (name) VALUES (?)", {name})).last_insert_id);
  }
  std::uniform_int_distribution<std::size_t> collection(0, kCollections - 1);
  for (int i = 0; i < size; ++i) {
    const std::string title = text.title();
    std::string body = text.body();
    // The word lands at a random byte of the body, its very end included. The spaces around it
    // keep it a word of its own even when it splits another; the body is ASCII, so no character is
    // cut.
    if (share(random) < kRareShare) {
      body.insert(std::uniform_int_distribution<std::size_t>(0, body.size())(random),
                  std::string(" ") + kRareWord + " ");
    }
    const std::time_t created = start + moment(random);
    const std::string created_at = timestamp(created);
    const std::string updated_at = timestamp(created + moment(random) / 4);
    const Param filed = share(random) < kFiledShare ? Param{library->collections[collection(random)]} : Param{nullptr};
    // The view points at updated_at, which lives until the end of this pass and so past the
    // insert. A trashed prompt carries its update time as its deletion time.
    const Param deleted = share(random) < kTrashedShare ? Param{std::string_view(updated_at)} : Param{nullptr};
    const std::int64_t id =
        must(db.execute("INSERT INTO prompts (title, body, created_at, updated_at, collection_id, deleted_at) "
                        "VALUES (?, ?, ?, ?, ?, ?)",
                        {title, body, created_at, updated_at, filed, deleted}))
            .last_insert_id;
    // Zero to three tags, the first ones far more common.
    for (int t = std::uniform_int_distribution<int>(0, 3)(random); t > 0; --t) {
      // The same skew as in word(): with 40 tags, a share of 0 gives tag 0 and a share of 0.5
      // gives 6 - 1 = 5.
      const auto tag = static_cast<std::size_t>(std::pow(double{kTags}, share(random))) - 1;
      // One prompt may draw the same tag twice. IGNORE drops the repeat, so the prompt ends up
      // with fewer tags than were drawn.
      must(db.execute("INSERT OR IGNORE INTO prompt_tags (prompt_id, tag_id) VALUES (?, ?)",
                      {id, library->tags[std::min<std::size_t>(tag, kTags - 1)]}));
    }
    // Keeps the id of the prompt in the middle of the insert order, at 1,000 prompts the 501st,
    // for the benchmarks that read or change a single prompt.
    if (i == size / 2) library->sample_id = id;
  }
  must(db.execute_script("COMMIT"));
  library->store.emplace(db);
  return library;
}

// An exception ends the loop and marks this one benchmark as skipped with its message, so the
// others still run. Code after the call runs in both cases, which the index benchmarks below need.
void run_or_skip(benchmark::State& state, const std::function<void()>& body) {
  try {
    for (auto _ : state) body();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

void register_benchmarks(Library& library) {
  // A reference to the library's own store, so closures that capture it stay valid after this
  // function returns. Locals such as first_collection have to be captured by copy.
  PromptStore& store = *library.store;
  const std::string size = std::to_string(library.size);
  const std::int64_t first_collection = library.collections.front();
  const std::vector<std::int64_t> two_tags = {library.tags[0], library.tags[1]};
  const auto list = [&store](std::optional<std::string_view> search, std::optional<std::int64_t> collection,
                             const std::optional<std::vector<std::int64_t>>& tags) {
    const std::vector<Prompt> prompts = must(store.list_prompts(search, collection, tags));
    benchmark::DoNotOptimize(prompts.data());
    return prompts.size();
  };
  const auto with_counter = [](benchmark::State& state, std::size_t rows) {
    state.counters["rows"] = static_cast<double>(rows);
  };

  benchmark::RegisterBenchmark(("list_prompts/all/" + size).c_str(), [=](benchmark::State& state) {
    run_or_skip(state, [&] { list(std::nullopt, std::nullopt, std::nullopt); });
    // The row count comes from one more call after the timed loop, so counting adds nothing to the
    // time.
    with_counter(state, list(std::nullopt, std::nullopt, std::nullopt));
  })->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark(("list_prompts/search/" + size).c_str(), [=](benchmark::State& state) {
    run_or_skip(state, [&] { list(kSearch, std::nullopt, std::nullopt); });
    with_counter(state, list(kSearch, std::nullopt, std::nullopt));
  })->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark(("list_prompts/collection+tags/" + size).c_str(), [=](benchmark::State& state) {
    run_or_skip(state, [&] { list(std::nullopt, first_collection, two_tags); });
    with_counter(state, list(std::nullopt, first_collection, two_tags));
  })->Unit(benchmark::kMillisecond);

  // The lists the pages ask for, each as a median of repeated runs (target at
  // 100,000 prompts: 20 ms each).
  const auto lists = [&](const std::string& name, std::function<std::size_t()> run) {
    // The closure copies run, since the parameter is gone by the time the benchmark starts. The
    // rows reported are those of the last pass.
    benchmark::RegisterBenchmark(("lists/" + name + "/" + size).c_str(), [run](benchmark::State& state) {
      std::size_t rows = 0;
      run_or_skip(state, [&] { rows = run(); });
      state.counters["rows"] = static_cast<double>(rows);
    })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::ranges::min_element(v); });
  };
  // Unwraps a result, throwing if it failed, and returns its row count. The records are freed
  // before it returns, so the time includes freeing them.
  const auto sized = [](auto result) {
    auto records = must(std::move(result));
    benchmark::DoNotOptimize(records.data());
    return records.size();
  };
  lists("list_prompts_all",
        [&store, sized] { return sized(store.list_prompts(std::nullopt, std::nullopt, std::nullopt)); });
  lists("list_prompts_limit_8",
        [&store, sized] { return sized(store.list_prompts(std::nullopt, std::nullopt, std::nullopt, 8)); });
  lists("list_prompts_collection_limit_8", [&store, sized, first_collection] {
    return sized(store.list_prompts(std::nullopt, first_collection, std::nullopt, 8));
  });
  lists("list_prompts_search_limit_8",
        [&store, sized] { return sized(store.list_prompts(kSearch, std::nullopt, std::nullopt, 8)); });
  // The panel's worst keystroke: no prompt matches, so its limit cannot stop the scan early.
  lists("list_prompts_search_no_match_limit_8",
        [&store, sized] { return sized(store.list_prompts(kNoMatch, std::nullopt, std::nullopt, 8)); });
  lists("list_prompt_rows_all",
        [&store, sized] { return sized(store.list_prompt_rows(std::nullopt, std::nullopt, std::nullopt)); });
  lists("list_prompt_rows_collection", [&store, sized, first_collection] {
    return sized(store.list_prompt_rows(std::nullopt, first_collection, std::nullopt));
  });
  lists("list_prompts_search",
        [&store, sized] { return sized(store.list_prompts(kSearch, std::nullopt, std::nullopt)); });
  lists("list_prompt_rows_search",
        [&store, sized] { return sized(store.list_prompt_rows(kSearch, std::nullopt, std::nullopt)); });
  lists("list_prompt_rows_search_no_match",
        [&store, sized] { return sized(store.list_prompt_rows(kNoMatch, std::nullopt, std::nullopt)); });
  lists("list_trashed_prompt_rows", [&store, sized] { return sized(store.list_trashed_prompt_rows()); });
  // Windows of the rows as the library page asks for them: the first, and
  // one from the middle of the view (the offset's cost grows with its depth).
  const auto windows = [&](const std::string& name, std::size_t view_size,
                           std::function<std::size_t(std::int64_t limit, std::int64_t offset)> window) {
    // A view of 9,800 rows gives offset 4,900. A view shorter than the window still works: 30 rows
    // give offset 15 and a window of the 15 rows left.
    const auto middle = static_cast<std::int64_t>(view_size / 2);
    lists(name + "_window_200_first", [window] { return window(kWindowRows, 0); });
    lists(name + "_window_200_middle", [window, middle] { return window(kWindowRows, middle); });
  };
  // The middle window as the library asks for it: after the row before it,
  // which reads no row above it.
  const auto after_middle = [&](const std::string& name, std::optional<std::string> search,
                                std::optional<std::int64_t> collection) {
    // Reads the whole view once at registration, outside any timing, to find the row the window
    // follows.
    const auto view = must(store.list_prompt_rows(search, collection, std::nullopt));
    // With fewer than two rows there is no row before the middle, and the index below would wrap
    // round below zero.
    if (view.size() < 2) return;
    // In a view of 10 rows this is index 4, so the window starts at index 5, the same place the
    // offset form reaches by skipping 5 rows.
    const PromptRow& before = view[view.size() / 2 - 1];
    const ListCursor after{before.updated_at, before.id};
    lists(name + "_window_200_after_middle", [&store, sized, search, collection, after] {
      return sized(store.list_prompt_rows(search, collection, std::nullopt, kWindowRows, std::nullopt, after));
    });
  };
  after_middle("list_prompt_rows_all", std::nullopt, std::nullopt);
  after_middle("list_prompt_rows_collection", std::nullopt, first_collection);
  after_middle("list_prompt_rows_search", std::string(kSearch), std::nullopt);
  after_middle("list_prompt_rows_search_common", std::string(kCommonSearch), std::nullopt);
  after_middle("list_prompt_rows_search_scattered", std::string(kScatteredSearch), std::nullopt);
  windows("list_prompt_rows_all", must(store.list_prompt_rows(std::nullopt, std::nullopt, std::nullopt)).size(),
          [&store, sized](std::int64_t limit, std::int64_t offset) {
            return sized(store.list_prompt_rows(std::nullopt, std::nullopt, std::nullopt, limit, offset));
          });
  windows("list_prompt_rows_collection",
          must(store.list_prompt_rows(std::nullopt, first_collection, std::nullopt)).size(),
          [&store, sized, first_collection](std::int64_t limit, std::int64_t offset) {
            return sized(store.list_prompt_rows(std::nullopt, first_collection, std::nullopt, limit, offset));
          });
  windows("list_prompt_rows_search", must(store.list_prompt_rows(kSearch, std::nullopt, std::nullopt)).size(),
          [&store, sized](std::int64_t limit, std::int64_t offset) {
            return sized(store.list_prompt_rows(kSearch, std::nullopt, std::nullopt, limit, offset));
          });
  for (const auto& [name, text] : {std::pair{"common", kCommonSearch}, std::pair{"scattered", kScatteredSearch}}) {
    // An owned copy, because the closures registered here run long after the loop has ended.
    const std::string search = text;
    lists(std::string("list_prompt_rows_search_") + name,
          [&store, sized, search] { return sized(store.list_prompt_rows(search, std::nullopt, std::nullopt)); });
    windows(std::string("list_prompt_rows_search_") + name,
            must(store.list_prompt_rows(search, std::nullopt, std::nullopt)).size(),
            [&store, sized, search](std::int64_t limit, std::int64_t offset) {
              return sized(store.list_prompt_rows(search, std::nullopt, std::nullopt, limit, offset));
            });
    lists(std::string("list_prompts_search_") + name + "_limit_8",
          [&store, sized, search] { return sized(store.list_prompts(search, std::nullopt, std::nullopt, 8)); });
  }
  windows("list_trashed_prompt_rows", must(store.list_trashed_prompt_rows()).size(),
          [&store, sized](std::int64_t limit, std::int64_t offset) {
            return sized(store.list_trashed_prompt_rows(limit, offset));
          });
  lists("count_summary", [&store] {
    const CountSummary summary = must(store.count_summary());
    benchmark::DoNotOptimize(summary.all);
    return summary.collections.size();
  });
  // As the lists ran before the list indexes: dropped for the run, then made
  // again by their migration.
  const auto without_list_indexes = [&](const std::string& name, std::function<std::size_t()> run) {
    benchmark::RegisterBenchmark(
        ("lists/" + name + "_without_list_indexes/" + size).c_str(),
        [run, &library](benchmark::State& state) {
          Database& db = *library.database;
          // Dropped before the timed loop and rebuilt after it, so neither step is in the measured
          // time. This happens anew each time the benchmark function is called, repetitions
          // included.
          must(db.execute_script("DROP INDEX prompts_live_by_update; DROP INDEX prompts_live_by_collection; "
                                 "DROP INDEX prompts_trashed_by_deletion;"));
          std::size_t rows = 0;
          run_or_skip(state, [&] { rows = run(); });
          // Later benchmarks use the same library and need the indexes back. run_or_skip catches a
          // failed run, so control still gets here. The migration's whole script runs again, so
          // version 8 must hold nothing that fails when repeated on this library.
          for (const Migration& migration : migration_list()) {
            if (migration.version == kListIndexesVersion) must(db.execute_script(migration.sql));
          }
          state.counters["rows"] = static_cast<double>(rows);
        })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  };
  without_list_indexes("list_prompts_all",
                       [&store, sized] { return sized(store.list_prompts(std::nullopt, std::nullopt, std::nullopt)); });
  without_list_indexes("list_prompts_search",
                       [&store, sized] { return sized(store.list_prompts(kSearch, std::nullopt, std::nullopt)); });
  without_list_indexes("list_prompt_rows_all", [&store, sized] {
    return sized(store.list_prompt_rows(std::nullopt, std::nullopt, std::nullopt));
  });

  benchmark::RegisterBenchmark(("count_prompts/all/" + size).c_str(), [&store](benchmark::State& state) {
    run_or_skip(state, [&] { benchmark::DoNotOptimize(must(store.count_prompts(std::nullopt))); });
  })->Unit(benchmark::kMillisecond);

  // What the library page reloads after every change.
  benchmark::RegisterBenchmark(("reload_counts/all+50_collections+trash/" + size).c_str(),
                               [&store, &library](benchmark::State& state) {
                                 // One pass makes 52 calls: the total, one for each of the 50
                                 // collections, and the trash.
                                 run_or_skip(state, [&] {
                                   benchmark::DoNotOptimize(must(store.count_prompts(std::nullopt)));
                                   for (const std::int64_t id : library.collections) {
                                     benchmark::DoNotOptimize(must(store.count_prompts(id)));
                                   }
                                   benchmark::DoNotOptimize(must(store.count_trashed_prompts()));
                                 });
                               })
      ->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark(("get_prompt/" + size).c_str(), [&store, &library](benchmark::State& state) {
    run_or_skip(state, [&] { benchmark::DoNotOptimize(must(store.get_prompt(library.sample_id))); });
  })->Unit(benchmark::kMicrosecond);

  // Start-up's integrity check, on a fresh connection as start-up runs it.
  benchmark::RegisterBenchmark(("check_integrity/" + size).c_str(), [&library](benchmark::State& state) {
    const std::filesystem::path file = library.database->file();
    run_or_skip(state, [&] {
      // Opened inside the loop, so the time covers opening and closing the connection as well as
      // the check.
      Database fresh = must(Database::open(file));
      must(check_integrity(fresh));
    });
  })->Unit(benchmark::kMillisecond);

  // The whole list as the bridge answers it: records to JSON.
  benchmark::RegisterBenchmark(("to_json_array/all/" + size).c_str(), [&store](benchmark::State& state) {
    const std::vector<Prompt> prompts = must(store.list_prompts(std::nullopt, std::nullopt, std::nullopt));
    for (auto _ : state) {
      state.PauseTiming();
      // The conversion takes its records by move, so each pass needs its own copy, made with the
      // clock paused.
      std::vector<Prompt> copy = prompts;
      state.ResumeTiming();
      nlohmann::json json = to_json_array(std::move(copy));
      benchmark::DoNotOptimize(json);
      state.PauseTiming();
      json = nullptr;  // freeing is not part of the conversion
      state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(prompts.size());
  })->Unit(benchmark::kMillisecond);

  // The search as a page calls it, JSON in and out: its route reads the
  // arguments and the job runs on the store.
  benchmark::RegisterBenchmark(("store_route/list_prompts+search/" + size).c_str(), [&store](benchmark::State&
                                                                                                 state) {
    RouteTable routes;
    routes.add(store_routes());
    // The lookup is done once, outside the loop. The reference stays good because the table lives
    // as long as this function.
    const Route& route = *routes.find("store.list_prompts");
    const nlohmann::json args = {{"search", kSearch}};
    run_or_skip(state, [&] {
      // Reading the arguments is part of each timed pass. A route that gave another kind of job
      // would make std::get throw, and the benchmark would be skipped.
      const DatabaseJob job = std::get<DatabaseJob>(must(route.read(args)));
      benchmark::DoNotOptimize(must(job(store)));
    });
  })->Unit(benchmark::kMillisecond);
}


// Each keystroke of a few searches, the new search against the plain
// substring search it replaces, in the same run on the same library: the
// panel's top 8 (target at 100,000 prompts: 16 ms) and the library's first
// window of rows (target: 30 ms). Medians of repeated runs.
void register_search_benchmarks(Library& library) {
  PromptStore& store = *library.store;
  Database& db = *library.database;
  const std::string size = std::to_string(library.size);
  const auto timed = [&](const std::string& name, std::function<std::size_t()> run) {
    benchmark::RegisterBenchmark(("search/" + name + "/" + size).c_str(), [run](benchmark::State& state) {
      std::size_t rows = 0;
      run_or_skip(state, [&] { rows = run(); });
      state.counters["rows"] = static_cast<double>(rows);
    })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  };
  // Typed a letter at a time: the rare word, a common syllable, a fuzzy
  // abbreviation, two words, nothing that matches.
  const std::vector<std::string> keystrokes = {"q",   "qu",   "qui",      "quil", "quill", kSearch,
                                               "ren", "qllf", "renka ve", kNoMatch};
  for (const std::string& typed : keystrokes) {
    timed("panel_top8_new/" + typed, [&store, typed] {
      auto found = must(store.list_prompts(typed, std::nullopt, std::nullopt, 8, ListOrder::relevance));
      benchmark::DoNotOptimize(found.data());
      return found.size();
    });
    timed("panel_top8_old_substring/" + typed, [&db, typed] {
      auto found = must(substring_prompts(db, typed, std::nullopt, std::nullopt, {8, std::nullopt, std::nullopt}));
      benchmark::DoNotOptimize(found.data());
      return found.size();
    });
    timed("library_window_new/" + typed, [&store, typed] {
      // Asks for 201 rows, as the substring search below does, so the two read windows of the same
      // size.
      auto found = must(store.find_prompt_rows(typed, std::nullopt, std::nullopt, {kWindowRows + 1, std::nullopt, std::nullopt},
                                               ListOrder::relevance));
      benchmark::DoNotOptimize(found.data());
      return found.size();
    });
    timed("library_window_old_substring/" + typed, [&db, typed] {
      auto found =
          must(substring_rows(db, typed, std::nullopt, std::nullopt, {kWindowRows + 1, std::nullopt, std::nullopt}));
      benchmark::DoNotOptimize(found.data());
      return found.size();
    });
  }
  // The first keystroke after a change: the titles are read and folded again.
  timed("panel_top8_new_after_a_change/ren", [&store, &db, &library] {
    // Sets the title to itself: the row is written but its text stays the same, so the other
    // benchmarks still find the same library. The update counts in the measured time.
    must(db.execute("UPDATE prompts SET title = title WHERE id = ?", {library.sample_id}));
    auto found = must(store.list_prompts("ren", std::nullopt, std::nullopt, 8, ListOrder::relevance));
    return found.size();
  });
}

// A save of the editor at this size with every prompt holding kVersionsKept
// versions: the text-only UPDATE of before, a save inside an editing session
// (looks at the newest version) and one that starts a session (keeps a
// version and drops the oldest), each one transaction. Medians of repeated
// runs, in the same run. The versions' bodies are short: a save's cost is in
// the index's depth, which their length does not change.
void register_version_benchmarks(Library& library) {
  Database& db = *library.database;
  PromptStore& store = *library.store;
  const std::string size = std::to_string(library.size);
  // Millions of rows in one statement: far past a call's budget, and rightly.
  const StatementLimitScope long_fill(db, StatementLimit{std::chrono::minutes(30), std::nullopt});
  must(db.execute_script("BEGIN"));
  // The recursive part counts from 1 to kVersionsKept, and the cross join gives every prompt,
  // trashed ones included, one version for each number. Bodies are cut to 120 characters.
  must(db.execute(
      "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?) "
      "INSERT INTO prompt_versions (prompt_id, number, title, body, saved_at, cause) "
      "SELECT p.id, n.k, p.title, substr(p.body, 1, 120), p.updated_at, 'typing' FROM prompts p CROSS JOIN n",
      {kVersionsKept}));
  must(db.execute_script("COMMIT"));
  const std::int64_t id = library.sample_id;
  // The saves below pass this title back unchanged, so only the body differs from one save to the
  // next.
  const std::string title = must(store.get_prompt(id))->title;
  const auto saved = [](const std::string& name, std::function<void(std::int64_t)> save) {
    benchmark::RegisterBenchmark(name.c_str(), [save](benchmark::State& state) {
      // Starts at 0 on each call and goes up before each save, so two saves in a row never write
      // the same body.
      std::int64_t turn = 0;
      run_or_skip(state, [&] { save(++turn); });
    })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
  };
  const auto body = [](std::int64_t turn) { return "Edited text, turn " + std::to_string(turn); };
  // Goes to the database directly, past the store, as the base the two store saves are compared
  // with.
  saved("versions_save/plain_update_no_versions/" + size, [&db, id, title, body](std::int64_t turn) {
    const std::string text = body(turn);
    must(db.execute("UPDATE prompts SET title = ?, body = ?, updated_at = datetime('now') WHERE id = ?",
                    {title, text, id}));
  });
  // The session name is the same on every turn, so the saves of a run belong to one session.
  saved("versions_save/in_session/" + size, [&store, id, title, body](std::int64_t turn) {
    must(store.update_prompt(id, title, body(turn), CollectionUpdate::keep(), "bench"));
  });
  saved("versions_save/new_session/" + size, [&store, id, title, body](std::int64_t turn) {
    // A new name on each turn, so no save has the session of the one before it.
    const std::string session = "bench-" + std::to_string(turn);
    must(store.update_prompt(id, title, body(turn), CollectionUpdate::keep(), session));
  });
}

}  // namespace
}  // namespace corvella::store

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Declared outside the try so that the libraries live through the run below. They are destroyed
  // when main returns, on the error path too, and their folders go with them.
  std::vector<std::unique_ptr<corvella::store::Library>> libraries;
  // Registration queries the store as well, so an error there also ends with the message and exit
  // code 1 before anything is timed.
  try {
    for (const int size : {1000, 10000, 100000}) {
      libraries.push_back(corvella::store::build_library(size));
      corvella::store::register_benchmarks(*libraries.back());
      corvella::store::register_search_benchmarks(*libraries.back());
    }
    // Only the largest library, the last one built, gets versions. Its version rows are written
    // here, before any benchmark runs, so the list and search timings at 100,000 prompts are also
    // taken with that table filled.
    corvella::store::register_version_benchmarks(*libraries.back());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cannot build the benchmark library: %s\n", error.what());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
