// Micro-benchmark of the local content path that runs on every request:
// decompressing the loading page from the asset table, and the whole answer
// (path resolution, lookup, UTF-8 repair, MIME sniffing, headers). The page
// is decompressed on every request, never cached; this shows what that
// costs next to a whole local content round trip (hundreds of
// microseconds).
#include <benchmark/benchmark.h>

#include <string>

#include "app/asset_table.h"
#include "app/local_content.h"
#include "bench/loading_page.h"

namespace {

qm::app::AssetTable bench_table() {
  // The embedded table when the build has one, else the same page as the
  // baselines embed.
  qm::app::AssetTable embedded = qm::app::AssetTable::embedded();
  if (embedded.get("/index.html")) return embedded;
  const auto stored = bench::loading_page_brotli();
  return qm::app::AssetTable(
      {{"/index.html", std::string(reinterpret_cast<const char*>(stored.data()), stored.size())}});
}

void BM_AssetTableGet(benchmark::State& state) {
  const qm::app::AssetTable table = bench_table();
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the library's loop idiom.
  for (auto _ : state) {
    auto page = table.get("/index.html");
    if (!page) {
      state.SkipWithError("no /index.html in the table");
      break;
    }
    benchmark::DoNotOptimize(page->data());
  }
}
BENCHMARK(BM_AssetTableGet);

void BM_AnswerLocalContent(benchmark::State& state, const char* uri) {
  const qm::app::AssetTable table = bench_table();
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the library's loop idiom.
  for (auto _ : state) {
    auto answer = qm::app::answer_local_content(uri, "kiln://localhost", table);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK_CAPTURE(BM_AnswerLocalContent, base, "kiln://localhost/");
BENCHMARK_CAPTURE(BM_AnswerLocalContent, fallback, "kiln://localhost/docs/app.js");

}  // namespace

BENCHMARK_MAIN();
