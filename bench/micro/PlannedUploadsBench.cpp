// The scan's look for an upload planned by an earlier line: on a board of a million
// listing lines, a hundred thousand planned uploads, each looked for once before it is
// noted, and a listing that names a tenth of them again.

#include <benchmark/benchmark.h>

#include "bench/micro/MicroBoard.h"
#include "mover/PlannedUploads.h"
#include "runtime/names/NameForms.h"

namespace korvan::bench {
namespace {

void BM_PlannedUploadsAHundredThousand(benchmark::State& state) {
  const std::vector<std::string> names = UploadNames(100'000, 23);
  std::vector<std::string> looked;
  looked.reserve(names.size());
  for (const std::string& name : names) looked.push_back(LookedUpName(name));
  std::size_t again = 0;
  for (auto _ : state) {
    PlannedUploads planned;
    for (std::size_t i = 0; i < looked.size(); ++i) {
      if (planned.Find(looked[i])) continue;
      planned.Add(looked[i], i);
      if (i % 10 == 0) again += planned.contains(looked[i / 2]) ? 1 : 0;
    }
    benchmark::DoNotOptimize(planned.size());
  }
  benchmark::DoNotOptimize(again);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(looked.size()));
}
BENCHMARK(BM_PlannedUploadsAHundredThousand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvan::bench
