// The spinner step of every pass with standard output redirected: LocateCursor to row
// 12, column 10, and PrintLine of one character, through the console model into the
// standard output buffer (standard output is sent to /dev/null meanwhile).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "bench/micro/MicroBoard.h"

namespace korvan::bench {
namespace {

// Standard output on /dev/null for its lifetime.
class OutputToNull {
 public:
  OutputToNull() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~OutputToNull() {
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  OutputToNull(const OutputToNull&) = delete;
  OutputToNull& operator=(const OutputToNull&) = delete;

 private:
  int saved_ = -1;
};

void BM_SpinnerStep(benchmark::State& state) {
  static constexpr std::string_view kSpinner[] = {"|", "/", "-", "\\"};
  const OutputToNull redirect;
  const ScratchDir dir;
  MicroHost micro(dir.path());
  int spin = 0;
  for (auto _ : state) {
    micro.run.console.LocateCursor(12, 10, std::nullopt);
    micro.run.PrintLine(kSpinner[spin]);
    spin = (spin + 1) % 4;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpinnerStep);

}  // namespace
}  // namespace korvan::bench
