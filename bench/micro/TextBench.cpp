// The text operations of one pass of the scan: the "." test on the last character,
// the cut of the entry and the joins that build the FILES.BBS line, its path, the MOVE
// line and the source path; and each operation alone on a listing line.

#include <benchmark/benchmark.h>

#include "bench/micro/MicroBoard.h"
#include "mover/ListingScan.h"
#include "mover/UnsafeByte.h"

namespace korvan::bench {
namespace {

constexpr std::size_t kLines = 1024;

std::vector<Text> Lines() {
  const std::vector<std::string> names = UploadNames(kLines, 5);
  std::vector<Text> lines;
  for (std::size_t i = 0; i < names.size(); ++i) {
    lines.push_back(i % 20 == 0 ? Text("                                 | continued text.")
                                : ListingLine(names[i], "GAM", i));
  }
  return lines;
}

RunSettings Settings() {
  RunSettings settings;
  settings.uploadDir = "E:\\UPLOAD";
  settings.downloadDir = "D:\\DOWNLOAD";
  settings.descLength = 46;
  return settings;
}

void BM_ScanPassText(benchmark::State& state) {
  const std::vector<Text> lines = Lines();
  const RunSettings settings = Settings();
  ListingEntry entry;
  std::size_t next = 0;
  for (auto _ : state) {
    entry.listingLine = lines[next];
    next = (next + 1) % lines.size();
    if (CompareText(RightText(entry.listingLine, 1), ".") == 0) continue;
    CutListingEntry(entry, settings);
    benchmark::DoNotOptimize(FindUnsafeByte(entry.entryName, entry.areaDir));
    benchmark::DoNotOptimize(entry.sourcePath.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanPassText);

const Text& OneLine() {
  static const Text line = ListingLine("STONES12.ZIP", "GAM", 1);
  return line;
}

void BM_LeftText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LeftText(OneLine(), 13));
}
BENCHMARK(BM_LeftText);

void BM_RightText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RightText(OneLine(), 3));
}
BENCHMARK(BM_RightText);

void BM_MidText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MidText(OneLine(), 34, 46));
}
BENCHMARK(BM_MidText);

void BM_CompareTextLastCharacter(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CompareText(RightText(OneLine(), 1), "."));
}
BENCHMARK(BM_CompareTextLastCharacter);

void BM_JoinTextsMoveLine(benchmark::State& state) {
  const Text name = LeftText(OneLine(), 13);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        JoinTexts({"MOVE ", "E:\\UPLOAD", "\\", name, "          ", "D:\\DOWNLOAD", "\\", "GAM"}));
  }
}
BENCHMARK(BM_JoinTextsMoveLine);

// The same join into a text that keeps its storage, as the scan makes it for every line.
void BM_JoinTextsIntoMoveLine(benchmark::State& state) {
  const Text name = LeftText(OneLine(), 13);
  Text moveLine;
  for (auto _ : state) {
    JoinTextsInto(moveLine,
                  {"MOVE ", "E:\\UPLOAD", "\\", name, "          ", "D:\\DOWNLOAD", "\\", "GAM"});
    benchmark::DoNotOptimize(moveLine.data());
  }
}
BENCHMARK(BM_JoinTextsIntoMoveLine);

void BM_CutListingEntry(benchmark::State& state) {
  const RunSettings settings = Settings();
  ListingEntry entry;
  entry.listingLine = OneLine();
  for (auto _ : state) {
    CutListingEntry(entry, settings);
    benchmark::DoNotOptimize(entry.sourcePath.data());
  }
}
BENCHMARK(BM_CutListingEntry);

}  // namespace
}  // namespace korvan::bench
