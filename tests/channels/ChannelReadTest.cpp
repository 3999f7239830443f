// Reading lines with the DOS text conventions.

#include <gtest/gtest.h>

#include "tests/channels/ChannelTest.h"

namespace korvan {
namespace {

using test::Channels;
using test::FailureOf;
using test::ReadAllLines;
using namespace std::string_literals;

struct LineRow {
  const char* rule;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(ChannelRead, LinesFollowTheDosTextConventions) {
  const std::string block(511, 'x');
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
      {"a line end across the block boundary", block + "\r\nY", {block, "Y"}},
      {"a line across the block boundary", std::string(600, 'y') + "\r\n", {std::string(600, 'y')}},
  };
  // clang-format on
  for (const LineRow& row : rows) {
    SCOPED_TRACE(row.rule);
    Channels channels;
    channels.drives.dir.Write("FMS.DIR", row.bytes);
    channels.table.OpenChannel("FMS.DIR", 2, -1, test::kSharedInput);
    EXPECT_EQ(ReadAllLines(channels.table, 2), row.lines);
    EXPECT_EQ(channels.table.ChannelAtEnd(2), -1);
    channels.table.SelectInputChannel(2);
    Text line;
    EXPECT_EQ(FailureOf([&] { channels.table.ReadChannelLine(line); }), failure::kInputPastEnd);
  }
}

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
  channels.table.UnreadChannelByte(2);
  EXPECT_EQ(channels.table.ReadChannelByte(2), std::optional<std::uint8_t>('a'));
  EXPECT_EQ(channels.table.ReadChannelByte(2), std::optional<std::uint8_t>('b'));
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
  EXPECT_EQ(test::ReadAllLines(channels.table, 2), std::vector<std::string>{"SECOND"});
}

}  // namespace
}  // namespace korvan
