// Filling placeholders at the moment of use: a 100 KB body with 100
// placeholders (target: well under a millisecond), a body without any, and
// bodies of 20,000 and 100,000 distinct fill-ins (target: linear, well under
// a second for 100,000).
#include <benchmark/benchmark.h>

#include "placeholders/template.h"

namespace {

using corvella::placeholders::Context;
using corvella::placeholders::expand;

std::string body_with(int placeholders, std::size_t bytes) {
  const char* kinds[] = {"{{name}}", "{{date}}", "{{clipboard}}", "{{topic:default text}}", "{{time:%H:%M}}"};
  std::string body;
  const std::size_t gap = bytes / (placeholders + 1);
  for (int i = 0; i < placeholders; ++i) {
    body.append(gap, 'x');
    body += kinds[i % 5];
  }
  body.append(bytes - body.size() > 0 ? bytes - std::min(bytes, body.size()) : 0, 'x');
  return body;
}

Context context() {
  Context c;
  c.clipboard = "the clipboard's text";
  c.values["name"] = "Ada";
  std::time_t now = std::time(nullptr);
  localtime_r(&now, &c.local_time);
  return c;
}

void expand_100kb_100_placeholders(benchmark::State& state) {
  const std::string body = body_with(100, 100 * 1024);
  const Context c = context();
  for (auto _ : state) benchmark::DoNotOptimize(expand(body, c));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(expand_100kb_100_placeholders)->Unit(benchmark::kMicrosecond);

void expand_100kb_plain(benchmark::State& state) {
  const std::string body(100 * 1024, 'x');
  const Context c = context();
  for (auto _ : state) benchmark::DoNotOptimize(expand(body, c));
}
BENCHMARK(expand_100kb_plain)->Unit(benchmark::kMicrosecond);

// Parsing, listing the fields and filling, as the route does for a body of
// `count` distinct fill-ins with defaults.
void expand_distinct_fill_ins(benchmark::State& state) {
  std::string body;
  for (std::int64_t i = 0; i < state.range(0); ++i) body += "{{f" + std::to_string(i) + ":d}} ";
  const Context c = context();
  for (auto _ : state) {
    const auto parsed = corvella::placeholders::parse(body);
    benchmark::DoNotOptimize(parsed.fields());
    benchmark::DoNotOptimize(expand(parsed, c));
  }
}
BENCHMARK(expand_distinct_fill_ins)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Openings that never close, on one line ("{{a{{a{{a..."), and fill-ins whose
// closing braces sit at the end of a 1 MiB line: each opening may look only
// as far as the next opening or line break (target: linear, a few ms).
void expand_unclosed_openings(benchmark::State& state) {
  std::string body;
  while (body.size() < (1u << 20)) body += state.range(0) == 0 ? "{{a" : "{{a b";
  body += "}}";
  const Context c = context();
  for (auto _ : state) benchmark::DoNotOptimize(expand(body, c));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(expand_unclosed_openings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
