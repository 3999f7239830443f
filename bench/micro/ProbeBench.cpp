// The file probe against an upload directory of 100,000 entries in mixed case, with
// the paths the scan hands it (the 13-character name field, blanks included).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "bench/micro/MicroBoard.h"
#include "dossvc/FileProbe.h"

namespace korvan::bench {
namespace {

constexpr std::size_t kEntries = 100'000;
constexpr std::size_t kProbes = 4096;

std::string SourcePath(const std::string& name) {
  std::string field = name;
  // Pads a short name with blanks and would cut one past 13 characters: "A.ZIP" gets eight blanks.
  field.resize(13, ' ');
  return "E:\\UPLOAD\\" + field;
}

struct UploadDirectory {
  UploadDirectory() {
    // The first 100,000 names become files below; the last 4,096 get none and serve as the misses.
    std::vector<std::string> names = UploadNames(kEntries + kProbes, 11);
    const std::filesystem::path upload = dir / "e" / "Upload";
    std::filesystem::create_directories(upload);
    std::filesystem::create_directories(dir / "d");
    for (std::size_t i = 0; i < kEntries; ++i) {
      // The file is created under its HostSpelling form while hits keeps the plain name, so a hit
      // has to be found across the two spellings.
      std::ofstream(upload / HostSpelling(names[i], i)) << "upload\r\n";
    }
    SettleDirectory(upload);
    SettleDirectory(dir / "e");
    std::mt19937 random(3);
    std::vector<std::size_t> order(kEntries);
    for (std::size_t i = 0; i < kEntries; ++i) order[i] = i;
    // Shuffling keeps the hits from following the order in which the files were created. The seed
    // is fixed, so the same library gives the same order on each run.
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t i = 0; i < kProbes; ++i) hits.push_back(SourcePath(names[order[i]]));
    for (std::size_t i = kEntries; i < names.size(); ++i) misses.push_back(SourcePath(names[i]));
    uploadPath = upload;
  }
  ScratchDir dir;
  std::filesystem::path uploadPath;
  std::vector<Text> hits;
  std::vector<Text> misses;
};

// Built on the first call and then shared by the benchmarks here, so the 100,000 files are written
// once per process.
const UploadDirectory& TheUploads() {
  static const UploadDirectory uploads;
  return uploads;
}

void Probe(FileServices& files, const Text& path, std::int16_t expected, benchmark::State& state) {
  if (ProbeFile(files, path).probeStatus != expected)
    state.SkipWithError("the probe answered otherwise");
}

void RunProbes(benchmark::State& state, const std::vector<Text>& paths, std::int16_t expected) {
  MicroHost micro(TheUploads().dir.path());
  FileServices files(micro.host.files);
  // An unexpected status here, before the loop, also keeps the timed loop from running.
  Probe(files, paths.front(), expected, state);  // the directories are read here, once
  std::size_t next = 0;
  for (auto _ : state) {
    Probe(files, paths[next], expected, state);
    // Wraps from 4,095 to 0, as the iterations may outnumber the paths.
    next = (next + 1) % paths.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ProbeFile_Hit(benchmark::State& state) {
  RunProbes(state, TheUploads().hits, 0);
}
BENCHMARK(BM_ProbeFile_Hit);

void BM_ProbeFile_Miss(benchmark::State& state) {
  RunProbes(state, TheUploads().misses, 2);
}
BENCHMARK(BM_ProbeFile_Miss);

// A miss right after the upload directory changed (a caller's upload arriving during
// the scan): the index is read again.
void BM_ProbeFile_MissAfterChange(benchmark::State& state) {
  const UploadDirectory& uploads = TheUploads();
  MicroHost micro(uploads.dir.path());
  FileServices files(micro.host.files);
  Probe(files, uploads.misses.front(), 2, state);
  std::size_t next = 0;
  for (auto _ : state) {
    // Given null times, utimensat sets the directory's times to now without adding an entry, so
    // the probed name must still be missing. The pause keeps this call out of the measured time.
    state.PauseTiming();
    ::utimensat(AT_FDCWD, uploads.uploadPath.c_str(), nullptr, 0);
    state.ResumeTiming();
    Probe(files, uploads.misses[next], 2, state);
    next = (next + 1) % uploads.misses.size();
  }
  // The directory is shared through TheUploads() and the loop has changed its times, so it is
  // settled again before another benchmark uses it.
  SettleDirectory(uploads.uploadPath);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProbeFile_MissAfterChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvan::bench
