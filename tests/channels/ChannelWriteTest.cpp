// Writing lines, output and append, and measuring.

#include <gtest/gtest.h>

#include "tests/channels/ChannelTest.h"

namespace korvan {
namespace {

using test::Channels;
using test::PrintTo;
using test::ReadFile;

// The output open leaves the file's bytes alone and the printed line waits in the channel's
// buffer, so the cut comes with the first flush and must not come again with a later one.
TEST(ChannelWrite, OutputCutsTheOldContentsAtTheFirstFlushOnly) {
  Channels channels;
  const auto path = channels.drives.dir.Write("TEMP.BAT", "old contents that are longer");
  channels.table.OpenChannel("temp.bat", 14, -1, test::kOutput);
  PrintTo(channels.table, 14, "MOVE A B");
  // A line by itself writes nothing: the old contents are still there.
  EXPECT_EQ(ReadFile(path), "old contents that are longer");
  // Measuring writes out the buffered line first: 8 characters plus CR and LF make 10, and the 28
  // old bytes are gone.
  EXPECT_EQ(channels.table.ChannelLength(14), 10);
  EXPECT_EQ(ReadFile(path), "MOVE A B\r\n");
  const int numbers[] = {14};
  // Nothing is buffered any more, so this close must neither cut the file a second time nor write
  // the line twice.
  channels.table.CloseChannels(numbers);
  EXPECT_EQ(ReadFile(path), "MOVE A B\r\n");
}

// The close counts as the first flush even with an empty buffer, so the three old bytes are cut
// although no line was printed.
TEST(ChannelWrite, AnOutputClosedWithoutWritingLeavesAnEmptyFile) {
  Channels channels;
  const auto path = channels.drives.dir.Write("TEMP.BAT", "old");
  channels.table.OpenChannel("TEMP.BAT", 14, -1, test::kOutput);
  channels.table.CloseAll();
  EXPECT_EQ(ReadFile(path), "");
}

TEST(ChannelWrite, LinesArriveByteForByteWithCrLfAndNoBreaks) {
  Channels channels;
  const std::string wide(300, 'w');
  // A 1Ah, a tab and bytes outside printable ASCII are plain data to a writing channel: none ends
  // the file, is expanded or is dropped.
  const std::string control = std::string("\x01\x1A\t\x7F\xFF", 5);
  channels.table.OpenChannel("OUT.TXT", 3, -1, test::kOutput);
  PrintTo(channels.table, 3, wide);
  PrintTo(channels.table, 3, "");
  PrintTo(channels.table, 3, control);
  std::string expected = wide + "\r\n\r\n" + control + "\r\n";
  // The lines so far take 311 bytes and these 200 add 1890, so a line lost, doubled or moved at a
  // flush shows in the comparison.
  for (int i = 0; i < 200; ++i) {
    const std::string line = "line " + std::to_string(i);
    PrintTo(channels.table, 3, line);
    expected += line + "\r\n";
  }
  channels.table.CloseAll();
  EXPECT_EQ(ReadFile(channels.drives.dir / "OUT.TXT"), expected);
}

struct AppendRow {
  const char* rule;
  std::optional<std::string> before;  // nothing: no file
  const char* line;
  std::string after;
};

// The append starts at the 1Ah it finds and overwrites, it does not insert. In "abc", 1Ah, "xyz"
// the line "12" with its CR LF takes four bytes and covers the rest exactly; "1" takes three and
// leaves the "z".
TEST(ChannelWrite, AnAppendWritesOverA1AhInTheLast128Bytes) {
  // Of these 202 bytes the last 128 start at offset 74, and the 1Ah stands at offset 1.
  const std::string far = std::string("a\x1A") + std::string(200, 'x');
  // Exactly 128 bytes, so the 1Ah is the first byte looked at. "L" with CR LF replaces three bytes
  // and 125 of the "y" stay.
  const std::string edge = "\x1A" + std::string(127, 'y');
  const std::string past = "\x1A" + std::string(128, 'z');
  // clang-format off
  const AppendRow rows[] = {
      {"a missing file is created", std::nullopt, "L", "L\r\n"},
      {"after the end", "abc\r\n", "L", "abc\r\nL\r\n"},
      {"over a closing 1Ah", "abc\r\n\x1A", "L", "abc\r\nL\r\n"},
      {"over the 1Ah and what follows", "abc\x1Axyz", "12", "abc12\r\n"},
      {"the file is never shortened", "abc\x1Axyz", "1", "abc1\r\nz"},
      {"a 1Ah further back is not looked for", far, "L", far + "L\r\n"},
      {"a 1Ah 128 bytes before the end is found", edge, "L", "L\r\n" + edge.substr(3)},
      {"one byte further it is not", past, "L", past + "L\r\n"},
  };
  // clang-format on
  for (const AppendRow& row : rows) {
    SCOPED_TRACE(row.rule);
    Channels channels;
    if (row.before) channels.drives.dir.Write("FILES.BBS", *row.before);
    channels.table.OpenChannel("FILES.BBS", 3, -1, test::kSharedAppend);
    PrintTo(channels.table, 3, row.line);
    channels.table.CloseAll();
    EXPECT_EQ(ReadFile(channels.drives.dir / "FILES.BBS"), row.after);
  }
}

// A file appended to again after the channel on it was closed: the append finds the end
// and the last bytes the earlier line left (a 1Ah among them included), whether the file
// was kept open in between or not; more files than are kept, in a round, each get their
// lines in order.
TEST(ChannelWrite, AnAppendAfterAnEarlierOneFindsWhatThatOneLeft) {
  struct Row {
    const char* rule;
    const char* first;
    const char* second;
    std::string after;
  };
  // In the second row the first append leaves "a", 1Ah, "b", CR LF after the old line. The second
  // starts at that 1Ah and its three bytes cover 1Ah, "b" and CR, so the earlier LF stays as the
  // last byte.
  const Row rows[] = {
      {"after the line", "L1", "L2", "old\r\nL1\r\nL2\r\n"},
      {"over a 1Ah the line wrote",
       "a\x1A"
       "b",
       "1", "old\r\na1\r\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    Channels channels;
    channels.drives.dir.Write("FILES.BBS", "old\r\n");
    for (const char* line : {row.first, row.second}) {
      channels.table.OpenChannel("FILES.BBS", 3, -1, test::kAppend);
      PrintTo(channels.table, 3, line);
      channels.table.CloseChannels({3});
    }
    channels.table.CloseAll();
    EXPECT_EQ(ReadFile(channels.drives.dir / "FILES.BBS"), row.after);
  }
  Channels channels;
  constexpr int kFiles = 300;
  // Between two appends to one file the other 299 are each opened and closed once.
  for (int round = 0; round < 3; ++round) {
    for (int file = 0; file < kFiles; ++file) {
      channels.table.OpenChannel("F" + std::to_string(file) + ".BBS", 3, -1, test::kAppend);
      PrintTo(channels.table, 3, "R" + std::to_string(round));
      channels.table.CloseChannels({3});
    }
  }
  channels.table.CloseAll();
  for (int file = 0; file < kFiles; ++file) {
    EXPECT_EQ(ReadFile(channels.drives.dir / ("F" + std::to_string(file) + ".BBS")),
              "R0\r\nR1\r\nR2\r\n")
        << file;
  }
}

TEST(ChannelWrite, AnAppendOnAMissingFileMeasuresZeroAndLeavesItEmpty) {
  Channels channels;
  channels.table.OpenChannel("TEMP.BAT", 14, -1, test::kAppend);
  EXPECT_EQ(channels.table.ChannelLength(14), 0);
  channels.table.CloseAll();
  EXPECT_TRUE(std::filesystem::exists(channels.drives.dir / "TEMP.BAT"));
  EXPECT_EQ(ReadFile(channels.drives.dir / "TEMP.BAT"), "");
}

// Measuring an append channel counts the whole file, 4 + 2 + 1 = 7, and without a printed line the
// closing 1Ah is not overwritten, so the input channel measures 7 too.
TEST(ChannelWrite, TheLengthCountsATrailing1Ah) {
  Channels channels;
  channels.drives.dir.Write("TEMP.BAT", "MOVE\r\n\x1A");
  channels.table.OpenChannel("TEMP.BAT", 14, -1, test::kAppend);
  EXPECT_EQ(channels.table.ChannelLength(14), 7);
  channels.table.CloseAll();
  channels.table.OpenChannel("TEMP.BAT", 2, -1, test::kInput);
  EXPECT_EQ(channels.table.ChannelLength(2), 7);
}

TEST(ChannelWrite, TheNullDeviceTakesLinesOneByteAtATime) {
  Channels channels;
  channels.table.OpenChannel("NUL", 3, -1, test::kAppend);
  PrintTo(channels.table, 3, "nowhere\x1A");
  // Ten bytes were printed, but a device keeps none of them and has no length.
  EXPECT_EQ(channels.table.ChannelLength(3), 0);
  // An append on a device is an output channel: it cannot be read.
  EXPECT_EQ(test::FailureOf([&] { channels.table.ChannelAtEnd(3); }), failure::kBadFileMode);
  channels.table.CloseAll();
}

}  // namespace
}  // namespace korvan
