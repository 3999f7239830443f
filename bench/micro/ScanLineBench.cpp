// The scan's own work for each listing line, without the console and the channels: the
// "." test, the cut of the entry, the look for unsafe bytes, the probe of the upload
// directory as read and, for a waiting upload, its texts and the look at its area for a
// name in the way. A board shaped like the timing boards: 100,000 lines, one in ten
// naming one of 10,000 waiting uploads (one in ten of those spelled in small letters or
// capitalised on the host), 100 areas. Each pass is one scan with fresh file services,
// the look ahead's threads given the time to finish first.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "bench/micro/MicroBoard.h"
#include "dossvc/FileProbe.h"
#include "mover/ListingScan.h"
#include "mover/UndoneWork.h"
#include "mover/UnsafeByte.h"
#include "runtime/names/NameForms.h"

namespace korvan::bench {
namespace {

constexpr std::size_t kLines = 100'000;
constexpr std::size_t kUploads = 10'000;
constexpr std::size_t kAreas = 100;

std::string NumberedName(std::size_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "F%07zu.ZIP", number);
  return name;
}

struct ScanBoard {
  ScanBoard() {
    const std::filesystem::path upload = dir / "e" / "UPLOAD";
    std::filesystem::create_directories(upload);
    std::vector<std::string> areas;
    for (std::size_t area = 0; area < kAreas; ++area) {
      char name[8];
      std::snprintf(name, sizeof name, "%03zX", area);
      areas.emplace_back(name);
      WriteBytes(dir / "d" / "DOWNLOAD" / name / "FILES.BBS", "OLDFILE.ZIP   An old one\r\n");
    }
    std::mt19937 random(7);
    std::vector<bool> waiting(kLines);
    for (std::size_t count = 0; count < kUploads;) {
      const std::size_t at = random() % kLines;
      if (!waiting[at]) {
        waiting[at] = true;
        ++count;
      }
    }
    // The uploads, and one more that no line names: the first probe of the pass.
    for (std::size_t number = 0; number <= kLines; ++number) {
      if (number < kLines && !waiting[number]) continue;
      std::string host = NumberedName(number);
      if (number % 20 == 10) {
        for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      } else if (number % 20 == 0) {
        for (std::size_t at = 1; at < host.size(); ++at)
          host[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(host[at])));
      }
      std::ofstream(upload / host) << "x";
    }
    SettleDirectory(upload);
    for (std::size_t number = 0; number < kLines; ++number) {
      if (random() % 20 == 0) {
        if (waiting[number]) ++unlistedUploads;
        lines.push_back("----- header line of the listing ------------------------.");
      } else {
        lines.push_back(ListingLine(NumberedName(number), areas[random() % kAreas], number));
      }
    }
    settings.uploadDir = "E:\\UPLOAD";
    settings.downloadDir = "D:\\DOWNLOAD";
    settings.descLength = 46;
    unlisted = "E:\\UPLOAD\\" + NumberedName(kLines);
  }
  ScratchDir dir;
  std::vector<Text> lines;
  RunSettings settings;
  Text unlisted;
  std::size_t unlistedUploads = 0;  // waiting, but on a line of the listing's headings
};

const ScanBoard& TheScanBoard() {
  static const ScanBoard board;
  return board;
}

void BM_ScanLines(benchmark::State& state) {
  const ScanBoard& board = TheScanBoard();
  const bool textsFit = EntryTextsAlwaysFit(board.settings);
  std::int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto micro = std::make_unique<MicroHost>(board.dir.path());
    FileServices files(micro->host.files);
    (void)ProbeFile(files, board.unlisted, Freshness::kAsRead);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the look ahead's time
    ListingEntry entry;
    PlannedWork work;
    std::size_t found = 0;
    state.ResumeTiming();
    for (const Text& line : board.lines) {
      entry.listingLine = line;
      ++entry.listingLineNumber;
      if (CompareText(RightOf(entry.listingLine, 1), ".") == 0) continue;
      CutListingEntry(entry, board.settings, !textsFit);
      if (FindUnsafeByte(entry.entryName, entry.areaDir)) continue;
      const ProbeAnswer probe = ProbeFile(files, entry.sourcePath, Freshness::kAsRead);
      if (probe.probeStatus != 0) continue;
      std::string uploadName = LookedUpName(entry.entryName);
      if (work.plannedUploads.contains(uploadName)) continue;
      if (textsFit) JoinEntryTexts(entry, board.settings);
      JoinTextsInto(entry.destinationPath,
                    {board.settings.downloadDir, "\\", entry.areaDir, "\\", entry.entryName});
      if (EntryTakingName(files, entry.destinationPath, Freshness::kAsRead)) continue;
      NotePlannedMove(entry, std::move(uploadName), work);
      ++found;
    }
    state.PauseTiming();
    micro.reset();
    if (found != kUploads - board.unlistedUploads) {
      state.SkipWithError("the scan found another number of uploads");
      break;
    }
    state.ResumeTiming();
    lines += static_cast<std::int64_t>(board.lines.size());
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ScanLines)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace korvan::bench
