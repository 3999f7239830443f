// Reading lines with the DOS text conventions.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/channels/ChannelTest.h"

namespace korvan {
namespace {

using test::Channels;
using test::FailureOf;
using test::ReadAllLines;
using namespace std::string_literals;

// One file and the lines it must yield. A row whose bytes hold a NUL needs the s suffix, since a
// plain literal would be cut at the first NUL. A letter from A to F right after \x1A needs a
// literal of its own, or the compiler takes it as a further hex digit.
struct LineRow {
  const char* rule;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(ChannelRead, LinesFollowTheDosTextConventions) {
  // clang-format off
  const LineRow rows[] = {
      {"CR LF ends a line", "A\r\nB\r\n", {"A", "B"}},
      {"a last line without CR comes back whole", "A\r\nB", {"A", "B"}},
      {"CR LF CR LF yields one more, empty, line", "A\r\n\r\n", {"A", ""}},
      {"a lone CR ends a line", "A\rB\r", {"A", "B"}},
      {"CR CR yields an empty line", "A\r\rB", {"A", "", "B"}},
      {"a LF alone ends no line", "A\nB\nC\r\n", {"A\nB\nC"}},
      {"a CR right after a LF is part of the line", "A\n\rB\r\n", {"A\n\rB"}},
      {"the CR after that one ends it", "A\n\r\rB", {"A\n\r", "B"}},
      {"NUL is dropped", "\0A\0B\0\r\n"s, {"AB"}},
      {"a 1Ah after the last line is never delivered", "A\r\nB\r\n\x1A", {"A", "B"}},
      {"a 1Ah inside a line ends it and the data", "A\x1A" "B\r\nC\r\n", {"A"}},
      {"nothing after a first 1Ah is read", "A\r\n\x1Axyz\r\n", {"A"}},
      {"a 1Ah right after a CR", "A\r\x1A", {"A"}},
      {"an empty file has no line", "", {}},
      {"a file of one 1Ah has no line", "\x1A", {}},
      {"one empty line", "\r\n", {""}},
  };
  // clang-format on
  for (const LineRow& row : rows) {
    SCOPED_TRACE(row.rule);
    Channels channels;
    channels.drives.dir.Write("FMS.DIR", row.bytes);
    channels.table.OpenChannel("FMS.DIR", 2, -1, test::kSharedInput);
    EXPECT_EQ(ReadAllLines(channels.table, 2), row.lines);
    EXPECT_EQ(channels.table.ChannelAtEnd(2), -1);
    // ReadAllLines selects nothing when the file has no line, so the channel is selected here for
    // the read that must fail. Reading past the end raises; it does not return an empty line.
    channels.table.SelectInputChannel(2);
    Text line;
    EXPECT_EQ(FailureOf([&] { channels.table.ReadChannelLine(line); }), failure::kInputPastEnd);
  }
}

// Whole lines of filler that take up the first count bytes of a file.
std::string Filler(std::size_t count) {
  // Builds the filler from lines of 32000 bytes and one last line for the rest, which keeps each
  // below the 32766 bytes a line may hold. For a count of 70000 the loop adds two lines, and the
  // last gets 5998 letters and its CR LF. The rest must be at least 2, the size of that CR LF, or
  // the unsigned subtraction wraps.
  std::string filler;
  while (count - filler.size() > 32000) filler += std::string(31998, 'f') + "\r\n";
  return filler + std::string(count - filler.size() - 2, 'f') + "\r\n";
}

// A file is read ahead a large block at a time; what a line holds never depends on where
// a block ends.
TEST(ChannelRead, ALineThatCrossesTheEndOfAReadBlockComesWhole) {
  struct Row {
    const char* rule;
    // Also sets the filler's length, which is the read-ahead size less this count.
    std::size_t inFirstBlock;  // how many of the bytes the first block holds
    std::string bytes;
    std::vector<std::string> lines;
  };
  // clang-format off
  const Row rows[] = {
      {"CR last in the block, LF first in the next", 512, std::string(511, 'x') + "\r\nY",
       {std::string(511, 'x'), "Y"}},
      {"a line across the end", 300, std::string(600, 'y') + "\r\n", {std::string(600, 'y')}},
      {"LF last in the block, then CR", 11, std::string(10, 'z') + "\n\rZ\r\n",
       {std::string(10, 'z') + "\n\rZ"}},
      {"1Ah first in the next block", 511, std::string(511, 'w') + "\x1A" "after\r\n",
       {std::string(511, 'w')}},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    // Puts the block's end inside row.bytes. In the first row the block takes 512 of them, the 511
    // letters and the CR, so the LF is the first byte of the next block.
    const std::string filler = Filler(kInputReadAhead - row.inFirstBlock);
    Channels channels;
    channels.drives.dir.Write("FMS.DIR", filler + row.bytes);
    channels.table.OpenChannel("FMS.DIR", 2, -1, test::kSharedInput);
    std::vector<std::string> lines = ReadAllLines(channels.table, 2);
    // Each filler line holds exactly one CR, so this is the number of lines to drop before the
    // comparison.
    const auto fillerLines = std::count(filler.begin(), filler.end(), '\r');
    // Stops the test if too few lines came back, as the erase below would otherwise run past the
    // end of the vector.
    ASSERT_GE(lines.size(), static_cast<std::size_t>(fillerLines));
    lines.erase(lines.begin(), lines.begin() + fillerLines);
    EXPECT_EQ(lines, row.lines);
  }
}

// The limit counts the text without its CR LF. One byte more raises kIllegalFunctionCall; the line
// is not cut or split in two.
TEST(ChannelRead, ALineHoldsAtMost32766Bytes) {
  for (std::size_t length : {32766u, 32767u}) {
    Channels channels;
    channels.drives.dir.Write("LONG.TXT", std::string(length, 'L') + "\r\nnext\r\n");
    channels.table.OpenChannel("LONG.TXT", 2, -1, test::kInput);
    channels.table.SelectInputChannel(2);
    Text line;
    const int failed = FailureOf([&] { channels.table.ReadChannelLine(line); });
    if (length == 32766u) {
      EXPECT_EQ(failed, 0);
      EXPECT_EQ(line.size(), length);
    } else {
      EXPECT_EQ(failed, failure::kIllegalFunctionCall);
    }
  }
}

TEST(ChannelRead, BytesCanBeGivenBackOneAtATime) {
  Channels channels;
  channels.drives.dir.Write("ITEMS.CFG", "ab");
  channels.table.OpenChannel("ITEMS.CFG", 2, -1, test::kInput);
  EXPECT_EQ(channels.table.ReadChannelByte(2), std::optional<std::uint8_t>('a'));
  // Steps back over the byte just read, so the next read gives 'a' again and the one after it goes
  // on to 'b'.
  channels.table.UnreadChannelByte(2);
  EXPECT_EQ(channels.table.ReadChannelByte(2), std::optional<std::uint8_t>('a'));
  EXPECT_EQ(channels.table.ReadChannelByte(2), std::optional<std::uint8_t>('b'));
  // The end of the data is an empty optional here, not a failure as it is for ReadChannelLine.
  EXPECT_EQ(channels.table.ReadChannelByte(2), std::nullopt);
  EXPECT_EQ(channels.table.ChannelAtEnd(2), -1);
}

TEST(ChannelRead, ALineReadMakesNoSystemCallWhileTheBlockHoldsData) {
  Channels channels;
  const auto path = channels.drives.dir.Write("FMS.DIR", "FIRST\r\nSECOND\r\n");
  channels.table.OpenChannel("FMS.DIR", 2, -1, test::kSharedInput);
  channels.table.SelectInputChannel(2);
  Text line;
  channels.table.ReadChannelLine(line);
  // The whole block was read with the first line: changing the file now shows nowhere.
  test::WriteFile(path, "CHANGED\r\nFILE\r\n");
  // SECOND can only come from the bytes held in memory; a fresh read of the file would show the
  // new text.
  EXPECT_EQ(test::ReadAllLines(channels.table, 2), std::vector<std::string>{"SECOND"});
}

}  // namespace
}  // namespace korvan
