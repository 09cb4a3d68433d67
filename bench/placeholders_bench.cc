// Filling placeholders at the moment of use: a 100 KB body with 100
// placeholders (target: well under a millisecond), and a body without any.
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

}  // namespace

BENCHMARK_MAIN();
