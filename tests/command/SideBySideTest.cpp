// The moves of korvan's batch lines side by side across areas: the same reports, byte for
// byte and in batch order, the same exit status and the same tree as a run one line at a
// time, whatever fails among them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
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
    // Each move not made is told with its reason on standard error too, in the batch's
    // order, side by side as one line at a time.
    EXPECT_EQ(got.result.errors, expected.result.errors) << "threads " << threads;
    EXPECT_EQ(expected.result.errors,
              "korvan-command: E:\\UPLOAD\\U007.ZIP => D:\\DOWNLOAD\\A07: Sharing violation\n"
              "korvan-command: E:\\UPLOAD\\U013.ZIP => D:\\DOWNLOAD\\A13: File exists\n"
              "korvan-command: E:\\UPLOAD\\NOPE.ZIP => D:\\DOWNLOAD\\A19: File not found\n"
              "korvan-command: E:\\UPLOAD\\U024.ZIP => D:\\DOWNLOAD\\A28: File not found\n"
              "korvan-command: E:\\OTHER\\dup.zip => D:\\DOWNLOAD\\A05: File exists\n"
              "korvan-command: E:\\UPLOAD\\U037.ZIP => D:\\DOWNLOAD\\RO: Access denied\n"
              "korvan-command: E:\\UPLOAD\\U066.ZIP => D:\\DOWNLOAD\\A27: File not found\n");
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

// A batch of many small groups once the threads run: after the lead, `groups` times a
// move into each of `lanes` areas and an ECHO, which ends the group. Each group is over,
// and the next one laid out, while the threads may still be letting go of the last.
void WriteSmallGroups(CommandTree& tree, std::size_t groups, std::size_t lanes) {
  const std::size_t lead = command::ParallelMoves::kMovesBeforeThreads;
  std::string batch;
  for (std::size_t i = 0; i < lead + groups * lanes; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "G%04u.ZIP", static_cast<unsigned>(i));
    char area[8];
    std::snprintf(area, sizeof area, "A%02u", static_cast<unsigned>(i % lanes));
    std::filesystem::create_directories(tree.downloads / "DOWNLOAD" / area);
    tree.AddUpload(name, name);
    // korvan's shape: the name padded to its 13-character field, then ten blanks.
    batch += std::string("MOVE E:\\UPLOAD\\") + name + std::string(14, ' ') + "D:\\DOWNLOAD\\" +
             area + "\r\n";
    if (i >= lead && (i - lead) % lanes == lanes - 1) batch += "ECHO group\r\n";
  }
  WriteFile(tree.Bbs("TEMP.BAT"), batch);
}

TEST(SideBySide, ManySmallGroupsReportAndLeaveWhatOneLineAtATimeDoes) {
  CommandTree alone;
  WriteSmallGroups(alone, 400, 6);
  const BatchOutcome expected = RunBatch(alone, "1");
  ASSERT_EQ(expected.result.exitCode, 0) << expected.result.output;
  for (const std::string threads : {"2", "6", "64"}) {
    CommandTree beside;
    WriteSmallGroups(beside, 400, 6);
    const BatchOutcome got = RunBatch(beside, threads);
    EXPECT_EQ(got.result.output, expected.result.output) << "threads " << threads;
    EXPECT_EQ(got.result.exitCode, 0) << "threads " << threads << ": " << got.result.errors;
    EXPECT_EQ(got.files, expected.files) << "threads " << threads;
    EXPECT_EQ(got.result.errors, "") << "threads " << threads;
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

// The names each directory received through a rename, in the order strace saw the
// renames succeed (-f -o LOG -e trace=renameat2); a call cut in two by another thread's
// is put together by its process id.
std::map<std::string, std::vector<std::string>> RenamedInto(const std::string& log) {
  std::map<std::string, std::vector<std::string>> into;
  std::map<std::string, std::string> unfinished;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string pid = line.substr(0, line.find(' '));
    if (line.ends_with("<unfinished ...>")) {
      unfinished[pid] = line;
      continue;
    }
    if (line.find("resumed>") != std::string::npos) line = unfinished[pid] + line;
    if (line.find("renameat2(") == std::string::npos || !line.ends_with(" = 0")) continue;
    // renameat2(AT_FDCWD, "FROM", AT_FDCWD, "TO", RENAME_NOREPLACE) = 0
    std::size_t quote = line.find('"');
    for (int skip = 0; skip < 2; ++skip) quote = line.find('"', quote + 1);
    const std::string to = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    const std::size_t slash = to.rfind('/');
    into[to.substr(0, slash)].push_back(to.substr(slash + 1));
  }
  return into;
}

// One rename refused for want of RENAME_NOREPLACE, among the moves the main thread makes
// before the threads start, or among the threads' own: the later moves into that area
// wait for it, so each area gets its files in batch order, as one line at a time.
TEST(SideBySide, AMoveThatGoesTheUsualWayKeepsItsAreaInOrder) {
  // The first rename is the run's first move, made alone; the next ones are planned.
  for (const int refused : {6, 300}) {
    CommandTree tree;
    WriteSmallGroups(tree, 20, 3);
    const std::filesystem::path log = tree.dir / "renames.log";
    const std::vector<std::string> strace = Tracing(
        Injecting({"renameat2:error=EINVAL:when=" + std::to_string(refused)}), log, "renameat2");
    const RunResult result = tree.Run({"/C", "TEMP.BAT"}, "", strace);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("[ok]"), result.output.find('['));
    const auto into = RenamedInto(ReadFile(log));
    ASSERT_EQ(into.size(), 3u) << ReadFile(log).substr(0, 2000);
    for (const auto& [directory, names] : into) {
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end()))
          << "call " << refused << " refused: " << directory;
    }
  }
}

}  // namespace
}  // namespace korvan::test
