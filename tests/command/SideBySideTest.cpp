// The moves of korvan's batch lines side by side across areas: the same reports, byte for
// byte and in batch order, the same exit status and the same tree as a run one line at a
// time, whatever fails among them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/BatchText.h"
#include "tests/command/CommandTree.h"
#include "tests/command/SideBySide.h"
#include "tests/mover/BoardTree.h"

namespace korvan::test {
namespace {

// Which lines have korvan's shape, and their words.
TEST(KorvanMoveLine, TakesOnlyTheShapeKorvanWrites) {
  struct Case {
    std::string line;
    bool taken;
    std::string source;
    std::string destination;
  };
  const std::vector<Case> cases = {
      {"MOVE E:\\UPLOAD\\FOO.ZIP" + std::string(16, ' ') + "D:\\DOWNLOAD\\GAM", true,
       "E:\\UPLOAD\\FOO.ZIP", "D:\\DOWNLOAD\\GAM"},
      {"MOVE E:\\UPLOAD\\ABCDEFGH.ZIP" + std::string(11, ' ') + "D:\\DOWNLOAD\\GAM", true,
       "E:\\UPLOAD\\ABCDEFGH.ZIP", "D:\\DOWNLOAD\\GAM"},
      {"MOVE E:\\UPLOAD\\ABCDEFGHI.ZIP          D:\\DOWNLOAD\\GAM", true,
       "E:\\UPLOAD\\ABCDEFGHI.ZIP", "D:\\DOWNLOAD\\GAM"},
      {"MOVE E:\\UPLOAD\\ABCDEFGHIJ.ZIP          D:\\DOWNLOAD\\GAM", false, "", ""},
      {"MOVE FOO.ZIP" + std::string(16, ' ') + "D:\\DOWNLOAD\\GAM", true, "FOO.ZIP",
       "D:\\DOWNLOAD\\GAM"},
      {"MOVE E:\\UPLOAD\\FOO.ZIP D:\\DOWNLOAD\\GAM", false, "", ""},
      {"MOVE E:\\UPLOAD\\FOO.ZIP          D:\\DOWNLOAD\\GAM", false, "", ""},
      {"MOVE E:\\UPLOAD\\FOO.ZIP" + std::string(15, ' ') + "D:\\DOWNLOAD\\GAM", false, "", ""},
      {"MOVE E:\\UPLOAD\\FOO.ZIP" + std::string(17, ' ') + "D:\\DOWNLOAD\\GAM", false, "", ""},
      {"MOVE E:\\UPLOAD\\FOO.ZIP" + std::string(16, ' ') + "D:\\DOWNLOAD\\GAM ", false, "", ""},
      {"MOVE E:\\UPLOAD\\FOO.ZIP" + std::string(16, ' ') + "D:\\DOWN\tLOAD", false, "", ""},
      {"MOVE E:\\UPLOAD\\FOO.ZIP" + std::string(16, ' '), false, "", ""},
      {"MOVE E:\\UPLOAD\\FOO.ZIP" + std::string(15, ' ') + "\tD:\\DOWNLOAD\\GAM", false, "", ""},
      {"move E:\\UPLOAD\\FOO.ZIP" + std::string(16, ' ') + "D:\\DOWNLOAD\\GAM", false, "", ""},
      {"MOVE\tE:\\UPLOAD\\FOO.ZIP" + std::string(16, ' ') + "D:\\DOWNLOAD\\GAM", false, "", ""},
      {"MOVE  E:\\UPLOAD\\FOO.ZIP" + std::string(16, ' ') + "D:\\DOWNLOAD\\GAM", false, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<command::MoveWords> words = command::KorvanMoveLine(c.line);
    ASSERT_EQ(words.has_value(), c.taken) << c.line;
    if (!words) continue;
    EXPECT_EQ(words->source, c.source);
    EXPECT_EQ(words->destination, c.destination);
  }
}

// The lines korvan itself writes have that shape, whatever the length of the name: so
// its batches are the ones whose moves go side by side.
TEST(KorvanMoveLine, TakesEveryLineKorvanWrites) {
  BoardTree board;
  board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  board.AddArea("ABC");
  const std::vector<std::string> names = {"A", "AB.C", "ABCD.ZI", "ABCDEFGH", "ABCDEFGH.ZIP"};
  std::string listing;
  for (const std::string& name : names) {
    board.AddUpload(name);
    listing += ListingLine(name, "an upload", "ABC") + "\r\n";
  }
  board.WriteListing(listing);
  board.RecordAndMove();
  const RunResult result = board.Run();
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  const std::optional<std::string> batch = board.BatchSeen();
  ASSERT_TRUE(batch.has_value());
  std::vector<std::string> lines = command::BatchLines(*batch);
  std::erase(lines, std::string());
  ASSERT_EQ(lines.size(), names.size()) << *batch;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<command::MoveWords> words = command::KorvanMoveLine(lines[i]);
    ASSERT_TRUE(words.has_value()) << lines[i];
    EXPECT_EQ(words->source, "E:\\UPLOAD\\" + names[i]);
    EXPECT_EQ(words->destination, "D:\\DOWNLOAD\\ABC");
  }
}

// The same batch on two trees laid alike, one line at a time and side by side.
TEST(SideBySide, ReportsAndLeavesWhatOneLineAtATimeDoes) {
  for (const std::string threads : {"", "2", "16"}) {
    CommandTree alone;
    CommandTree beside;
    const MixedBatch first(alone, 300, 40);
    const MixedBatch second(beside, 300, 40);
    const BatchOutcome expected = RunBatch(alone, "1");
    const BatchOutcome got = RunBatch(beside, threads);

    EXPECT_EQ(got.result.output, expected.result.output) << "threads " << threads;
    EXPECT_EQ(got.result.exitCode, expected.result.exitCode);
    EXPECT_EQ(got.files, expected.files);
    EXPECT_EQ(got.result.errors, "");
    // What the failures among the lines leave, as one line at a time leaves it.
    const std::string& output = expected.result.output;
    EXPECT_EQ(expected.result.exitCode, 1);
    const std::vector<std::string> lines = {
        "E:\\UPLOAD\\U007.ZIP => D:\\DOWNLOAD\\A07\\U007.ZIP [Sharing violation]\r\n",
        "E:\\UPLOAD\\U013.ZIP => D:\\DOWNLOAD\\A13\\U013.ZIP [File exists]\r\n",
        "E:\\UPLOAD\\NOPE.ZIP [File not found]\r\n",
        "E:\\UPLOAD\\U024.ZIP [File not found]\r\n",
        "E:\\UPLOAD\\DUP.ZIP => D:\\DOWNLOAD\\A05\\DUP.ZIP [ok]\r\n",
        "E:\\OTHER\\dup.zip => D:\\DOWNLOAD\\A05\\dup.zip [File exists]\r\n",
        "half-way\r\n",
        "E:\\UPLOAD\\U055.ZIP => D:\\DOWNLOAD\\NOAREA [ok]\r\n",
        "D:\\DOWNLOAD\\A02\\U002.ZIP => E:\\UPLOAD\\U002.ZIP [ok]\r\n",
        "E:\\UPLOAD\\U066.ZIP [File not found]\r\n",
        "E:\\UPLOAD\\U299.ZIP => D:\\DOWNLOAD\\A19\\U299.ZIP [ok]\r\n",
    };
    for (const std::string& line : lines) {
      EXPECT_NE(output.find(line), std::string::npos) << line;
    }
    if (first.readOnlyArea()) {
      EXPECT_EQ(output.find("E:\\UPLOAD\\U037.ZIP => D:\\DOWNLOAD\\RO\\U037.ZIP [ok]"),
                std::string::npos);
    }
  }
}

// A file system that refuses RENAME_NOREPLACE once the first move has used it: the moves
// the threads could not make as one rename are made the usual way, after the others.
TEST(SideBySide, AMoveThatIsNoRenameAfterAllGoesTheUsualWay) {
  CommandTree alone;
  CommandTree beside;
  const MixedBatch first(alone, 120, 12);
  const MixedBatch second(beside, 120, 12);
  const std::vector<std::string> refusing = Injecting({"renameat2:error=EINVAL:when=4+"});
  alone.settings["KORVAN_COMMAND_THREADS"] = "1";
  const RunResult expected = alone.Run({"/C", "TEMP.BAT"}, "", refusing);
  const RunResult got = beside.Run({"/C", "TEMP.BAT"}, "", refusing);
  EXPECT_EQ(got.output, expected.output);
  EXPECT_EQ(got.exitCode, expected.exitCode);
  EXPECT_EQ(beside.Files(), alone.Files());
  EXPECT_NE(expected.output.find("E:\\UPLOAD\\U119.ZIP => D:\\DOWNLOAD\\A11\\U119.ZIP [ok]"),
            std::string::npos);
}

}  // namespace
}  // namespace korvan::test
