// The look after the interpreter at each planned upload still in the upload directory:
// 10,000 uploads in mixed case, half of them still there, looked for through a path
// each (IsListed) and through the directory found once (AreListedAsRead). The directory
// is read before the timing starts: the reading is the same either way.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

#include "bench/micro/MicroBoard.h"

namespace korvan::bench {
namespace {

constexpr std::size_t kUploads = 10'000;

struct WaitingUploads {
  WaitingUploads() {
    const std::vector<std::string> all = UploadNames(kUploads, 17);
    const std::filesystem::path upload = dir / "e" / "Upload";
    std::filesystem::create_directories(upload);
    std::filesystem::create_directories(dir / "d");
    for (std::size_t i = 0; i < kUploads; ++i) {
      if (i % 2 == 0) std::ofstream(upload / HostSpelling(all[i], i)) << "upload\r\n";
      std::string field = all[i];
      field.resize(13, ' ');
      names.push_back(field);
    }
    SettleDirectory(upload);
    SettleDirectory(dir / "e");
    for (const std::string& name : names) views.push_back(name);
  }
  ScratchDir dir;
  std::vector<std::string> names;  // the listing's name fields
  std::vector<std::string_view> views;
};

const WaitingUploads& TheWaiting() {
  static const WaitingUploads waiting;
  return waiting;
}

void BM_StaysWaiting_PathEach(benchmark::State& state) {
  const WaitingUploads& waiting = TheWaiting();
  MicroHost micro(waiting.dir.path());
  std::string path;
  micro.host.files.IsListed("E:\\UPLOAD\\A", host::Freshness::kAsRead);  // read here, once
  for (auto _ : state) {
    std::size_t stays = 0;
    for (const std::string& name : waiting.names) {
      path = "E:\\UPLOAD\\";
      path += name;
      stays += micro.host.files.IsListed(path, host::Freshness::kAsRead) ? 1 : 0;
    }
    if (stays != kUploads / 2) state.SkipWithError("found otherwise");
  }
  state.SetItemsProcessed(state.iterations() * kUploads);
}
BENCHMARK(BM_StaysWaiting_PathEach)->Unit(benchmark::kMicrosecond);

void BM_StaysWaiting_DirectoryOnce(benchmark::State& state) {
  const WaitingUploads& waiting = TheWaiting();
  MicroHost micro(waiting.dir.path());
  micro.host.files.IsListed("E:\\UPLOAD\\A", host::Freshness::kAsRead);  // read here, once
  for (auto _ : state) {
    const std::vector<bool> stays = micro.host.files.AreListedAsRead("E:\\UPLOAD", waiting.views);
    if (static_cast<std::size_t>(std::count(stays.begin(), stays.end(), true)) != kUploads / 2)
      state.SkipWithError("found otherwise");
  }
  state.SetItemsProcessed(state.iterations() * kUploads);
}
BENCHMARK(BM_StaysWaiting_DirectoryOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvan::bench
