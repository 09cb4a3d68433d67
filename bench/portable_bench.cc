// Export and import of a 10,000-prompt library, as JSON and as Markdown files.
// The target: each well under a second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "store/database.h"
#include "store/migrations.h"
#include "store/portable/json_document.h"
#include "store/portable/portable.h"
#include "store/sql_service.h"

namespace corvella::store::portable {
namespace {

// Times export and import against one shared Fixture: a generated library in a database, plus the
// JSON file and the Markdown folder exported from it. The export benchmarks read that database,
// and the import benchmarks read those files into a new empty library or back into the shared one.
// main builds the fixture before any benchmark runs, so generation and the first exports are in no
// timing. Failed store calls become exceptions through must.
constexpr int kPrompts = 10000;
constexpr int kCollections = 50;
constexpr int kTags = 40;

using bench::must;

struct Folder : bench::TempFolder {
  Folder() : TempFolder("corvella-portable-bench") {}
};

Database empty_library(const std::filesystem::path& folder) {
  return must(Database::open(must(open_and_migrate(folder, kDatabaseUrl, migration_list()))));
}

// Titles of a few words, bodies of a few hundred bytes to a few KB, most
// prompts filed and tagged, some copied, a few trashed.
void fill(Database& db) {
  // The constant seed repeats the same draws on every run, so timings compare like with like.
  std::mt19937_64 random(kPrompts);
  std::uniform_int_distribution<int> words(40, 600);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  const char* vocabulary[] = {"draft", "summarise", "the", "report", "email", "reply", "code", "review",
                              "table", "Ünïcode", "plan", "week", "list", "notes", "and", "with"};
  const auto word = [&] { return std::string(vocabulary[pick(random) % std::size(vocabulary)]); };
  // One transaction around all the inserts; otherwise SQLite would commit each statement by itself
  // and the build would take far longer.
  must(db.execute_script("BEGIN"));
  for (int i = 0; i < kCollections; ++i) must(db.execute("INSERT INTO collections (name) VALUES (?)", {"Collection " + std::to_string(i)}));
  for (int i = 0; i < kTags; ++i) must(db.execute("INSERT INTO tags (name) VALUES (?)", {"tag-" + std::to_string(i)}));
  for (int i = 0; i < kPrompts; ++i) {
    // The closing number makes each title distinct even when the words repeat.
    const std::string title = word() + " " + word() + " " + std::to_string(i);
    std::string body;
    for (int w = words(random); w > 0; --w) body += word() + (w % 12 == 0 ? "\n" : " ");
    // One roll settles collection, tags, copying and trashing, so these go together. Roll 123
    // gives 123 % 10 = 3, so collection 1 + 23 = 24, and 123 % 4 = 3 tags: 18, 31 and 4. A
    // multiple of 50 is trashed, and is then also copied and filed in collection 1.
    const int roll = pick(random);
    // Counts on the collections inserted above having ids 1 to 50; the tag ids below rest on the
    // same rule for 1 to 40.
    Param collection = roll % 10 < 7 ? Param{std::int64_t{1 + roll % kCollections}} : Param{nullptr};
    const auto id = must(db.execute("INSERT INTO prompts (title, body, collection_id) VALUES (?, ?, ?)",
                                    {title, body, collection})).last_insert_id;
    for (int t = 0; t < roll % 4; ++t) {
      must(db.execute("INSERT OR IGNORE INTO prompt_tags (prompt_id, tag_id) VALUES (?, ?)",
                      {id, std::int64_t{1 + (roll / 7 + t * 13) % kTags}}));
    }
    if (roll % 5 == 0) must(db.execute("UPDATE prompts SET last_copied_at = datetime('now') WHERE id = ?", {id}));
    if (roll % 50 == 0) must(db.execute("UPDATE prompts SET deleted_at = datetime('now') WHERE id = ?", {id}));
  }
  must(db.execute_script("COMMIT"));
}

// The folders are declared before the database, so on destruction the database closes first and
// its folder is removed after.
struct Fixture {
  Folder library_folder;
  Folder files;
  std::optional<Database> db;
  std::filesystem::path json_file;
  std::filesystem::path markdown_folder;

  Fixture() {
    db.emplace(empty_library(library_folder.path));
    fill(*db);
    json_file = files.path / "library.json";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before an import opens it.
    std::ofstream(json_file, std::ios::binary) << must(export_json(*db, {}));
    markdown_folder = files.path / "markdown";
    must(export_markdown(*db, {}, markdown_folder));
  }
};

}  // namespace

// Built on the first call and kept until the process exits, when its folders are removed. A
// constructor that throws leaves nothing built, and the exception reaches the caller.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

namespace {

void BM_ExportJson(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(must(export_json(*fixture().db, {})));
  state.counters["prompts"] = kPrompts;
}

// The two halves of an export: reading the library, writing the document.
void BM_ReadLibrary(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(must(read_library(*fixture().db, {})));
}

void BM_WriteJsonDocument(benchmark::State& state) {
  // Read once outside the loop, so only the writing is timed.
  const PortableLibrary library = must(read_library(*fixture().db, {}));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = write_json_document(library, "2024-01-01 00:00:00").size();
  state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
}

void BM_ExportMarkdown(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      // A new folder for each pass, so no export meets the files of the last one. The inner block
      // ends while the clock is paused, which keeps the removal out of the timing.
      Folder out;
      state.ResumeTiming();
      benchmark::DoNotOptimize(must(export_markdown(*fixture().db, {}, out.path / "markdown")));
      state.PauseTiming();  // removing the files is not part of the export
    }
    state.ResumeTiming();
  }
  state.counters["prompts"] = kPrompts;
}

// Into an empty library: every prompt is added.
void import_into_empty(benchmark::State& state, const std::filesystem::path& path) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      // Declared before the database so that the database closes first; both go at the end of the
      // block, with the clock paused.
      Folder folder;
      Database db = empty_library(folder.path);
      state.ResumeTiming();
      const ImportReport report = must(import_paths(db, {path}));
      state.PauseTiming();
      // An import that skipped prompts would look fast, so a wrong count throws.
      if (report.added != kPrompts) throw std::runtime_error("the import added " + std::to_string(report.added));
    }
    state.ResumeTiming();
  }
  state.counters["prompts"] = kPrompts;
}

void BM_ImportJson(benchmark::State& state) { import_into_empty(state, fixture().json_file); }
void BM_ImportMarkdown(benchmark::State& state) { import_into_empty(state, fixture().markdown_folder); }

// Into the library it came from: every prompt matches.
void BM_ImportJsonAllMatched(benchmark::State& state) {
  for (auto _ : state) {
    // Works on the shared database, not a copy. A prompt added where it should have matched lowers
    // the count and throws.
    const ImportReport report = must(import_paths(*fixture().db, {fixture().json_file}));
    if (report.matched != kPrompts) throw std::runtime_error("the import matched " + std::to_string(report.matched));
  }
}

BENCHMARK(BM_ExportJson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteJsonDocument)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportJson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportJsonAllMatched)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportMarkdown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportMarkdown)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace corvella::store::portable

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    // Inside the try, so a failed build gives a message and exit code 1.
    corvella::store::portable::fixture();  // built before any timing
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cannot build the benchmark library: %s\n", error.what());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
