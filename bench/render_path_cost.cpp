// What choosing the drawing path costs at start: reading WebKit's variables
// and looking through /dev/dri (host/render_path.h). Prints the first call
// of the run, which meets the directory cold, and the median and maximum
// over many calls, in microseconds. DIR stands in for /dev/dri, e.g. a
// directory holding card0 and renderD128 on a machine that has neither.
//
//   qm_bench_render_path [CALLS] [DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/render_path.h"

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

template <typename F>
void report(const char* what, int calls, F&& call) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(calls));
  int kept = 0;
  for (int i = 0; i < calls; ++i) {
    const auto start = Clock::now();
    kept += call() ? 1 : 0;
    times.push_back(microseconds(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  std::printf("%-34s median %7.2f us  p99 %7.2f us  max %7.2f us  (%d calls, %d true)\n", what,
              times[times.size() / 2], times[times.size() * 99 / 100], times.back(), calls, kept);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const auto start = Clock::now();
  const qm::app::RenderPath first = qm::host::machine_render_path();
  const double first_us = microseconds(Clock::now() - start);
  std::printf("first call of the run                     %7.2f us  (%s)\n", first_us,
              first == qm::app::RenderPath::kNoCompositing ? "no compositing" : "WebKit's default");
  report("machine_render_path()", calls,
         [] { return qm::host::machine_render_path() == qm::app::RenderPath::kNoCompositing; });
  report("has_render_node(\"/dev/dri\")", calls, [] { return qm::host::has_render_node(); });
  if (argc > 2) {
    const char* directory = argv[2];
    std::printf("%s:\n", directory);
    report("has_render_node(DIR)", calls,
           [directory] { return qm::host::has_render_node(directory); });
  }
  return 0;
}
