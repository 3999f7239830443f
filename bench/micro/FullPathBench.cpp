// MakeFullPath on the names the scan opens: the area's FILES.BBS on another drive, and
// the listing and the batch file in the current directory.

#include <benchmark/benchmark.h>

#include "bench/micro/MicroBoard.h"
#include "runtime/names/FullPath.h"

namespace korvan::bench {
namespace {

void RunFullPath(benchmark::State& state, std::string_view name) {
  const ScratchDir dir;
  MicroHost micro(dir.path());
  for (auto _ : state) {
    FullPath full = MakeFullPath(name, micro.run.drives);
    benchmark::DoNotOptimize(full.path.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MakeFullPath_FilesBbs(benchmark::State& state) {
  RunFullPath(state, "D:\\DOWNLOAD\\GAM\\FILES.BBS");
}
BENCHMARK(BM_MakeFullPath_FilesBbs);

void BM_MakeFullPath_Relative(benchmark::State& state) {
  RunFullPath(state, "temp.bat");
}
BENCHMARK(BM_MakeFullPath_Relative);

void BM_MakeFullPath_Folded(benchmark::State& state) {
  RunFullPath(state, "d:/download/./gam/../utl/files.bbs");
}
BENCHMARK(BM_MakeFullPath_Folded);

}  // namespace
}  // namespace korvan::bench
