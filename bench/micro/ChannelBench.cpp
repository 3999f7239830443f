// Reading a large listing a line at a time, as the scan does: ChannelAtEnd, then
// SelectInputChannel and ReadChannelLine on channel 2, through the 512-byte block buffer.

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

}  // namespace
}  // namespace korvan::bench
