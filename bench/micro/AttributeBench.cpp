// What reading a found file's stored attributes costs beside looking at the file at all:
// the status of a file alone, and its status with the stored attributes its file system
// keeps (on a FAT volume the kernel mounts an open, FAT_IOCTL_GET_ATTRIBUTES and a close;
// elsewhere the extended attributes). The files lie in KORVAN_BENCH_DIR when it is set
// (a directory on the volume to measure, such as a FAT image mounted in a User-Mode
// Linux guest, holding regular files only), else in a scratch directory of 1,000 files.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/micro/MicroBoard.h"
#include "host/files/FileFacts.h"
#include "host/files/StoredAttributes.h"

namespace korvan::bench {
namespace {

struct Files {
  Files() {
    std::filesystem::path directory;
    if (const char* given = std::getenv("KORVAN_BENCH_DIR")) {
      directory = given;
    } else {
      directory = scratch / "files";
      std::filesystem::create_directories(directory);
      for (int i = 0; i < 1000; ++i)
        WriteBytes(directory / ("F" + std::to_string(i) + ".ZIP"), "x");
    }
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      if (entry.is_regular_file()) paths.push_back(entry.path().string());
    }
  }
  ScratchDir scratch;
  std::vector<std::string> paths;
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void BM_StatusOfAFoundFile(benchmark::State& state) {
  const Files& files = TheFiles();
  std::size_t at = 0;
  for (auto _ : state) {
    auto facts = host::FactsOfPath(files.paths[at], host::Operation::kSearch, host::Place::kName);
    benchmark::DoNotOptimize(facts);
    at = (at + 1) % files.paths.size();
  }
}
BENCHMARK(BM_StatusOfAFoundFile);

void BM_StatusAndStoredAttributesOfAFoundFile(benchmark::State& state) {
  const Files& files = TheFiles();
  host::StoredAttributes stored;
  std::size_t at = 0;
  for (auto _ : state) {
    auto facts = host::FactsOfPath(files.paths[at], host::Operation::kSearch, host::Place::kName);
    if (facts.ok()) {
      facts.value().attributes |= stored.Read(files.paths[at], facts.value().stamp.device);
    }
    benchmark::DoNotOptimize(facts);
    at = (at + 1) % files.paths.size();
  }
  state.counters["calls per file"] = benchmark::Counter(static_cast<double>(stored.reads()) /
                                                        static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StatusAndStoredAttributesOfAFoundFile);

}  // namespace
}  // namespace korvan::bench
