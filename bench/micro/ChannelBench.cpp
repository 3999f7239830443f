// Reading a large listing a line at a time, as the scan does: ChannelAtEnd, then
// SelectInputChannel and ReadChannelLine on channel 2, through the 512-byte block buffer.
// Appending a line to one area's FILES.BBS after another's, as the scan files its uploads:
// the open for append on channel 3, the look for an unfinished last line, the line and
// the close.

#include <benchmark/benchmark.h>

#include "bench/micro/MicroBoard.h"

namespace korvan::bench {
namespace {

constexpr std::size_t kListingLines = 200'000;

struct Listing {
  Listing() {
    const std::vector<std::string> names = UploadNames(kListingLines, 7);
    std::string bytes;
    for (std::size_t i = 0; i < names.size(); ++i) {
      bytes += i % 20 == 0 ? std::string("-------- more uploads below --------.")
                           : ListingLine(names[i], "GAM", i);
      bytes += "\r\n";
    }
    WriteBytes(dir / "e" / "FMS.DIR", bytes);
    // WriteBytes creates missing parent directories, so this empty file is what brings dir/d, the
    // root of drive D:, into being.
    WriteBytes(dir / "d" / "README", "");
    size = bytes.size();
  }
  ScratchDir dir;
  std::size_t size = 0;
};

const Listing& TheListing() {
  static const Listing listing;
  return listing;
}

void BM_ReadChannelLine(benchmark::State& state) {
  const Listing& listing = TheListing();
  MicroHost micro(listing.dir.path());
  ChannelTable& channels = micro.run.channels;
  Text line;
  std::size_t lines = 0;
  for (auto _ : state) {
    // The inner loop drains the channel, so each iteration opens the listing again to start from
    // its first line.
    channels.OpenChannel("E:\\FMS.DIR", 2, -1, 0x4001);
    while (channels.ChannelAtEnd(2) == 0) {
      channels.SelectInputChannel(2);
      channels.ReadChannelLine(line);
      benchmark::DoNotOptimize(line.data());
      ++lines;
    }
    channels.CloseChannels({2});
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(lines));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing.size));
  // The inverted rate is elapsed time divided by lines: 200,000 lines read in 0.02 s show as 100
  // ns per line.
  state.counters["per_line"] = benchmark::Counter(
      static_cast<double>(lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadChannelLine)->Unit(benchmark::kMillisecond);

constexpr std::size_t kAreas = 100;

// kAreas areas, each with a FILES.BBS of one line; the lines to append, one per upload.
struct Areas {
  Areas() {
    const std::vector<std::string> names = UploadNames(10'000, 5);
    for (std::size_t i = 0; i < kAreas; ++i) {
      const std::string area = "A" + std::to_string(i);
      WriteBytes(dir / "d" / area / "FILES.BBS", "README.TXT    About this area\r\n");
      paths.push_back("D:\\" + area + "\\FILES.BBS");
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string line = names[i];
      line.resize(13, ' ');
      lines.push_back(line + " Shareware demo of a board game, with sound");
    }
  }
  ScratchDir dir;
  std::vector<std::string> paths;
  std::vector<std::string> lines;
};

const Areas& TheAreas() {
  static const Areas areas;
  return areas;
}

void BM_AppendFilesBbsLineAmongAHundredAreas(benchmark::State& state) {
  const Areas& areas = TheAreas();
  MicroHost micro(areas.dir.path());
  ChannelTable& channels = micro.run.channels;
  std::size_t next = 0;
  for (auto _ : state) {
    // The areas in an order that is no round: 37 is prime to 100.
    channels.OpenChannel(areas.paths[(next * 37) % kAreas], 3, -1, 8);
    benchmark::DoNotOptimize(channels.UnfinishedLine(3));
    channels.SelectOutputChannel(3);
    channels.PrintLine(areas.lines[next % areas.lines.size()]);
    channels.CloseChannels({3});
    ++next;
  }
  channels.CloseAll();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_AppendFilesBbsLineAmongAHundredAreas)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvan::bench
