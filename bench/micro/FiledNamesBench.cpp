// The scan's look into an area's FILES.BBS before it appends: the first look, which reads
// the whole file (a few thousand lines of files filed before) and keeps its names, and a
// look into an area already read, as every later upload of that area makes it.

#include <benchmark/benchmark.h>

#include <optional>

#include "bench/micro/MicroBoard.h"
#include "mover/FiledNames.h"

namespace korvan::bench {
namespace {

constexpr std::size_t kUploads = 1'000;

// An area whose FILES.BBS lists lines names, none of them an upload's.
struct Area {
  explicit Area(std::size_t lines) {
    const std::vector<std::string> names = UploadNames(lines + kUploads, 11);
    std::string bytes;
    for (std::size_t i = 0; i < lines; ++i) {
      std::string line = names[i];
      line.resize(13, ' ');
      line += " Shareware demo of a board game, with sound";
      line.resize(14 + 12 + (i * 7) % 35, ' ');
      bytes += line + "\r\n";
    }
    WriteBytes(dir / "d" / "DOWNLOAD" / "GAM" / "FILES.BBS", bytes);
    uploads.assign(names.begin() + static_cast<std::ptrdiff_t>(lines), names.end());
    size = bytes.size();
  }
  ScratchDir dir;
  std::vector<std::string> uploads;
  std::size_t size = 0;
};

// The first look: a run that has not met the area yet reads its FILES.BBS.
void BM_FiledNamesFirstLook(benchmark::State& state) {
  const Area area(static_cast<std::size_t>(state.range(0)));
  MicroHost micro(area.dir.path());
  ChannelTable& channels = micro.run.channels;
  channels.OpenChannel("D:\\DOWNLOAD\\GAM\\FILES.BBS", 3, -1, 8);
  std::size_t next = 0;
  for (auto _ : state) {
    std::optional<FiledNames> filed(std::in_place);
    if (filed->Lists(channels, 3, area.uploads[next], ""))
      state.SkipWithError("an upload is listed");
    next = (next + 1) % area.uploads.size();
    state.PauseTiming();
    filed.reset();
    state.ResumeTiming();
  }
  channels.CloseChannels({3});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * area.size));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FiledNamesFirstLook)->Arg(300)->Arg(3'000)->Unit(benchmark::kMicrosecond);

// A later upload of an area already read: the look, then the line it appends
// remembered.
void BM_FiledNamesLaterLook(benchmark::State& state) {
  const Area area(3'000);
  MicroHost micro(area.dir.path());
  ChannelTable& channels = micro.run.channels;
  channels.OpenChannel("D:\\DOWNLOAD\\GAM\\FILES.BBS", 3, -1, 8);
  FiledNames filed;
  filed.Lists(channels, 3, area.uploads.back(), "");
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& name = area.uploads[next];
    if (!filed.Lists(channels, 3, name, "")) filed.Appended(name, "");
    if (++next == area.uploads.size()) {
      // Every upload is listed now: the run starts over on a fresh table.
      state.PauseTiming();
      filed = FiledNames();
      filed.Lists(channels, 3, area.uploads.back(), "");
      next = 0;
      state.ResumeTiming();
    }
  }
  channels.CloseChannels({3});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FiledNamesLaterLook);

}  // namespace
}  // namespace korvan::bench
