// The run's looks around its interpreter. Each planned upload still in the upload
// directory after it: 10,000 uploads in mixed case, half of them still there, looked for
// through a path each (IsListed) and through the directory found once (AreListedAsRead);
// the directory is read before the timing starts, the reading being the same either way.
// The look at the listing's first bytes after the scan (ReportListingShape), on a
// listing of 1,000 lines: its first 64 KiB, as it was read, and the shape's look now.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

#include "bench/micro/MicroBoard.h"
#include "mover/UndoneWork.h"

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

struct Listing {
  Listing() {
    std::filesystem::create_directories(dir / "e");
    std::filesystem::create_directories(dir / "d");
    std::string text;
    const std::vector<std::string> names = UploadNames(1000, 5);
    for (std::size_t i = 0; i < names.size(); ++i) text += ListingLine(names[i], "ABC", i) + "\r\n";
    WriteBytes(dir / "e" / "FMS.DIR", text);
  }
  ScratchDir dir;
};

const Listing& TheListing() {
  static const Listing listing;
  return listing;
}

void BM_ListingShape_First64KiB(benchmark::State& state) {
  MicroHost micro(TheListing().dir.path());
  for (auto _ : state) {
    benchmark::DoNotOptimize(micro.run.files.FirstBytes("E:\\FMS.DIR", 64 * 1024));
  }
}
BENCHMARK(BM_ListingShape_First64KiB)->Unit(benchmark::kMicrosecond);

void BM_ListingShape_Report(benchmark::State& state) {
  MicroHost micro(TheListing().dir.path());
  RunSettings settings;
  settings.listingFile = "E:\\FMS.DIR";
  for (auto _ : state) ReportListingShape(micro.run, settings);
  if (micro.run.process.workLeftUndone()) state.SkipWithError("a shape was told");
}
BENCHMARK(BM_ListingShape_Report)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvan::bench
