// The directory work of one listing line: a name looked up in an index of 100,000
// entries (present, absent), that index read, an index checked against its directory,
// the scan's probe of a name that is not waiting, and the lookups of a found entry, which
// go back and forth between the upload directory and one of 1,000 areas; the fixed cost
// of the file services of a run (made, one directory read, gone); and a FILES.BBS line
// written to a disk channel.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "bench/micro/MicroBoard.h"
#include "dossvc/FileProbe.h"
#include "host/files/DirectoryCache.h"
#include "host/files/DirectoryIndex.h"
#include "host/files/DosName.h"

namespace korvan::bench {
namespace {

constexpr std::size_t kEntries = 100'000;
constexpr std::size_t kAreas = 1000;
constexpr std::size_t kLookups = 4096;

struct Board {
  Board() {
    std::vector<std::string> names = UploadNames(kEntries + kLookups, 13);
    const std::filesystem::path upload = dir / "e" / "UPLOAD";
    std::filesystem::create_directories(upload);
    for (std::size_t i = 0; i < kEntries; ++i) {
      std::ofstream(upload / HostSpelling(names[i], i)) << "upload\r\n";
    }
    for (std::size_t area = 0; area < kAreas; ++area) {
      const std::string number = std::to_string(1000 + area).substr(1);
      std::filesystem::create_directories(dir / "d" / "DOWNLOAD" / number);
      std::ofstream(dir / "d" / "DOWNLOAD" / number / "FILES.BBS") << "OLD.ZIP  An old one\r\n";
      areas.push_back(number);
    }
    std::mt19937 random(5);
    for (std::size_t i = 0; i < kLookups; ++i) {
      present.push_back(host::LookupForm(names[random() % kEntries]));
      absent.push_back(host::LookupForm(names[kEntries + i]));
    }
    uploadPath = upload.string();
  }
  ScratchDir dir;
  std::string uploadPath;
  std::vector<std::string> present;
  std::vector<std::string> absent;
  std::vector<std::string> areas;
};

const Board& TheBoard() {
  static const Board board;
  return board;
}

void RunFind(benchmark::State& state, const std::vector<std::string>& names, bool expected) {
  host::VolumeNames volumes;
  host::Result<host::DirectoryIndex> index =
      host::DirectoryIndex::Read(TheBoard().uploadPath, host::Operation::kSearch, volumes);
  if (!index.ok()) return state.SkipWithError("the directory could not be read");
  std::size_t next = 0;
  for (auto _ : state) {
    const host::IndexEntry* entry = index.value().Find(names[next]);
    if ((entry != nullptr) != expected) state.SkipWithError("the index answered otherwise");
    benchmark::DoNotOptimize(entry);
    next = (next + 1) % names.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DirectoryIndex_FindPresent(benchmark::State& state) {
  RunFind(state, TheBoard().present, true);
}
BENCHMARK(BM_DirectoryIndex_FindPresent);

void BM_DirectoryIndex_FindAbsent(benchmark::State& state) {
  RunFind(state, TheBoard().absent, false);
}
BENCHMARK(BM_DirectoryIndex_FindAbsent);

// A reading of the index of the upload directory of 100,000 entries.
void BM_DirectoryIndex_Read(benchmark::State& state) {
  host::VolumeNames volumes;
  for (auto _ : state) {
    host::Result<host::DirectoryIndex> index =
        host::DirectoryIndex::Read(TheBoard().uploadPath, host::Operation::kSearch, volumes);
    if (!index.ok()) return state.SkipWithError("the directory could not be read");
    benchmark::DoNotOptimize(index.value().stamp());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kEntries));
}
BENCHMARK(BM_DirectoryIndex_Read)->Unit(benchmark::kMillisecond);

// A check of an index against its directory, which nothing changes.
void BM_DirectoryCache_CheckedUnchanged(benchmark::State& state) {
  host::DirectoryCache cache;
  if (!cache.Checked(TheBoard().uploadPath, host::Operation::kSearch).ok()) {
    return state.SkipWithError("the directory could not be read");
  }
  for (auto _ : state) {
    host::Result<host::DirectoryIndex*> index =
        cache.Checked(TheBoard().uploadPath, host::Operation::kSearch);
    benchmark::DoNotOptimize(index.value());
  }
  if (cache.readings() != 1) state.SkipWithError("the directory was read again");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectoryCache_CheckedUnchanged);

// The probe the scan makes for each listing line whose upload is not waiting (nine lines
// in ten): a search of the upload directory that finds nothing.
void BM_ScanProbe_NotWaiting(benchmark::State& state) {
  const Board& board = TheBoard();
  MicroHost micro(board.dir.path());
  FileServices files(micro.host.files);
  std::vector<std::string> paths;
  for (const std::string& name : board.absent) paths.push_back("E:\\UPLOAD\\" + name);
  std::size_t next = 0;
  for (auto _ : state) {
    if (ProbeFile(files, paths[next], Freshness::kAsRead).probeStatus == 0)
      state.SkipWithError("a name not waiting was found");
    next = (next + 1) % paths.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanProbe_NotWaiting);

// The probe of a listing line whose upload is waiting, as the scan makes it (the
// directory as read, the look ahead's findings taken) and as a probe that looks at the
// file itself makes it. Each name is probed once, as in a scan.
void RunWaitingProbes(benchmark::State& state, Freshness freshness) {
  const Board& board = TheBoard();
  std::size_t probed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto micro = std::make_unique<MicroHost>(board.dir.path());
    FileServices files(micro->host.files);
    std::string path = "E:\\UPLOAD\\";
    (void)ProbeFile(files, path + board.present[0], freshness);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the look ahead's time
    state.ResumeTiming();
    for (const std::string& name : board.present) {
      path.resize(10);
      path += name;
      if (ProbeFile(files, path, freshness).probeStatus != 0)
        state.SkipWithError("the upload was not found");
    }
    probed += board.present.size();
    state.PauseTiming();
    micro.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(probed));
}

void BM_ScanProbe_Waiting(benchmark::State& state) {
  RunWaitingProbes(state, Freshness::kAsRead);
}
BENCHMARK(BM_ScanProbe_Waiting)->Iterations(3);

void BM_ScanProbe_WaitingLookedAtByTheProbe(benchmark::State& state) {
  RunWaitingProbes(state, Freshness::kKnown);
}
BENCHMARK(BM_ScanProbe_WaitingLookedAtByTheProbe)->Iterations(3);

// What the file services of a run cost in themselves: made, the upload directory of 10
// entries read by one search, and gone again.
void BM_FileServices_MadeReadAndGone(benchmark::State& state) {
  static const ScratchDir small;
  const std::filesystem::path upload = small.path() / "e" / "UPLOAD";
  std::filesystem::create_directories(upload);
  std::filesystem::create_directories(small.path() / "d");
  std::filesystem::create_directories(small.path() / "c");
  for (const char* name : {"F0.ZIP", "F1.ZIP", "F2.ZIP", "F3.ZIP", "F4.ZIP", "F5.ZIP", "F6.ZIP",
                           "F7.ZIP", "F8.ZIP", "F9.ZIP"}) {
    std::ofstream(upload / name) << "x";
  }
  for (auto _ : state) {
    MicroHost micro(small.path());
    FileServices files(micro.host.files);
    if (ProbeFile(files, "E:\\UPLOAD\\F1.ZIP").probeStatus != 0)
      state.SkipWithError("the upload was not found");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileServices_MadeReadAndGone);

// A found entry's lookups: its upload, then the same name in its area (the check that
// the area holds no such name) and the area's FILES.BBS.
void BM_FoundEntryLookups(benchmark::State& state) {
  const Board& board = TheBoard();
  MicroHost micro(board.dir.path());
  FileServices files(micro.host.files);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& name = board.present[next % board.present.size()];
    const std::string& area = board.areas[next % board.areas.size()];
    if (ProbeFile(files, "E:\\UPLOAD\\" + name, Freshness::kAsRead).probeStatus != 0)
      state.SkipWithError("the upload was not found");
    const std::string areaPath = "D:\\DOWNLOAD\\" + area + "\\";
    benchmark::DoNotOptimize(EntryTakingName(files, areaPath + name, Freshness::kAsRead));
    benchmark::DoNotOptimize(files.LookAt(areaPath + "FILES.BBS").regularFile);
    ++next;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FoundEntryLookups);

// A FILES.BBS line through the channel's block buffer, flushed as it fills.
void BM_PrintLine_DiskChannel(benchmark::State& state) {
  const Board& board = TheBoard();
  MicroHost micro(board.dir.path());
  ChannelTable& channels = micro.run.channels;
  const std::string line =
      "F0000029.ZIP  Description of F0000029.ZIP with some words in it for the area";
  channels.OpenChannel("D:\\SCRATCH.BBS", 3, -1, 2);
  std::size_t lines = 0;
  for (auto _ : state) {
    channels.SelectOutputChannel(3);
    channels.PrintLine(line);
    if (++lines % 10000 == 0) {
      // Started over now and then, so that the file stays small.
      state.PauseTiming();
      channels.CloseChannels({3});
      channels.OpenChannel("D:\\SCRATCH.BBS", 3, -1, 2);
      state.ResumeTiming();
    }
  }
  channels.CloseChannels({3});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintLine_DiskChannel);

// A found entry's FILES.BBS line: the append channel opened (the 1Ah look at the file's
// end included), the line printed and the channel closed, as the scan does for each.
void BM_AppendFilesBbsLine(benchmark::State& state) {
  const Board& board = TheBoard();
  MicroHost micro(board.dir.path());
  ChannelTable& channels = micro.run.channels;
  const std::string line =
      "F0000029.ZIP  Description of F0000029.ZIP with some words in it for the area";
  std::vector<std::string> paths;
  for (const std::string& area : board.areas) {
    paths.push_back("D:\\DOWNLOAD\\" + area + "\\SCRATCH.BBS");
  }
  std::size_t next = 0;
  for (auto _ : state) {
    channels.OpenChannel(paths[next % paths.size()], 3, -1, 8);
    channels.SelectOutputChannel(3);
    channels.PrintLine(line);
    channels.CloseChannels({3});
    if (++next % 20000 == 0) {
      // Started over now and then, so that the files stay small.
      state.PauseTiming();
      for (const std::string& area : board.areas) {
        std::filesystem::remove(board.dir.path() / "d" / "DOWNLOAD" / area / "SCRATCH.BBS");
      }
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendFilesBbsLine);

}  // namespace
}  // namespace korvan::bench
