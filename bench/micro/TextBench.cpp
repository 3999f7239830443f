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

MoverValues Settings() {
  MoverValues values;
  values.uploadDir = "E:\\UPLOAD";
  values.downloadDir = "D:\\DOWNLOAD";
  values.descLength = 46;
  return values;
}

void BM_ScanPassText(benchmark::State& state) {
  const std::vector<Text> lines = Lines();
  MoverValues values = Settings();
  std::size_t next = 0;
  for (auto _ : state) {
    values.listingLine = lines[next];
    next = (next + 1) % lines.size();
    if (CompareText(RightText(values.listingLine, 1), ".") == 0) continue;
    CutListingEntry(values);
    benchmark::DoNotOptimize(FindUnsafeByte(values.entryName, values.areaDir));
    benchmark::DoNotOptimize(values.sourcePath.data());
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
  MoverValues values = Settings();
  values.listingLine = OneLine();
  for (auto _ : state) {
    CutListingEntry(values);
    benchmark::DoNotOptimize(values.sourcePath.data());
  }
}
BENCHMARK(BM_CutListingEntry);

}  // namespace
}  // namespace korvan::bench
