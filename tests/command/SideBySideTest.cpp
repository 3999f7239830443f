// The moves of korvan's batch lines side by side across areas: the same reports, byte for
// byte and in batch order, the same exit status and the same tree as a run one line at a
// time, whatever fails among them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command/BatchText.h"
#include "tests/command/CommandTree.h"
#include "tests/command/SideBySide.h"
#include "tests/mover/BoardTree.h"
#include "tests/support/StoredAttributes.h"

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
// renames succeed (-f -y -o LOG -e trace=renameat2); a call cut in two by another thread's
// is put together by its process id. A rename names its destination by its whole path,
// or by its name in a directory held open (which -y shows by its path).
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
    // renameat2(AT_FDCWD, "FROM", AT_FDCWD, "TO", RENAME_NOREPLACE) = 0, or
    // renameat2(5</FROMDIR>, "FROM", 6</TODIR>, "TO", RENAME_NOREPLACE) = 0
    std::size_t at = line.find('"');
    at = line.find('"', at + 1) + 3;  // past the source's name and its comma
    std::string directory;
    if (line[at] != 'A') {
      const std::size_t open = line.find('<', at);
      directory = line.substr(open + 1, line.find('>', open) - open - 1);
    }
    const std::size_t quote = line.find('"', at);
    std::string to = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    if (!directory.empty()) to = directory + "/" + to;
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
    std::vector<std::string> strace = Tracing(
        Injecting({"renameat2:error=EINVAL:when=" + std::to_string(refused)}), log, "renameat2");
    strace.insert(strace.begin() + 1, "-y");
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

// A MOVE line of korvan's shape from E:\UPLOAD into an area.
std::string UploadMove(const std::string& name, const std::string& area) {
  return "MOVE E:\\UPLOAD\\" + name + std::string(13 - name.size() + 10, ' ') + "D:\\DOWNLOAD\\" +
         area + "\r\n";
}

// `count` uploads named by `format` moved into areas A00-A03 by turns, as batch lines.
std::string PlainMoves(CommandTree& tree, const char* format, std::size_t count) {
  std::string batch;
  for (std::size_t i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, format, static_cast<unsigned>(i));
    char area[8];
    std::snprintf(area, sizeof area, "A%02u", static_cast<unsigned>(i % 4));
    std::filesystem::create_directories(tree.downloads / "DOWNLOAD" / area);
    tree.AddUpload(name, name);
    batch += UploadMove(name, area);
  }
  return batch;
}

// Sources that their directory lists as files, and that the move finds otherwise: hidden
// or system by their stored attributes, or refusing to be read. The search for normal
// files does not find the first two ("SOURCE [File not found]"); the third is found and
// its move refused ("FROM => TO [Access denied]"). Side by side, the lines are planned
// from the listing, and the thread that opens the source hands each of them back: it is
// reported as one line at a time reports it, among the others in batch order. Two names
// of one file (which the plan does not open to tell) move as one line at a time moves them.
TEST(SideBySide, ASourceTheMoveFindsUnfitIsReportedAsOneLineAtATime) {
  const auto lay = [](CommandTree& tree) {
    const std::size_t lead = command::ParallelMoves::kMovesBeforeThreads;
    std::string batch = PlainMoves(tree, "L%04u.ZIP", lead + 4);
    // Among the moves the main thread makes before the threads start, and among theirs.
    batch.insert(batch.find("MOVE E:\\UPLOAD\\L0003.ZIP"), UploadMove("EARLY.ZIP", "A01"));
    tree.AddUpload("EARLY.ZIP", "early");
    StoreSambaAttributes(tree.Upload("EARLY.ZIP"), kStoredHidden);
    const std::vector<std::pair<std::string, std::uint8_t>> unfit = {
        {"HIDDEN.ZIP", kStoredHidden}, {"SYSTEM.ZIP", kStoredSystem}, {"LOCKED.ZIP", 0}};
    std::string tail = PlainMoves(tree, "T%04u.ZIP", 12);
    for (std::size_t i = 0; i < unfit.size(); ++i) {
      const auto& [name, bits] = unfit[i];
      tree.AddUpload(name, name);
      if (bits != 0) StoreSambaAttributes(tree.Upload(name), bits);
      tail.insert(tail.find("MOVE E:\\UPLOAD\\T000" + std::to_string(3 * i + 1)),
                  UploadMove(name, "A0" + std::to_string(i + 1)));
    }
    // Two names of one file, moved by lines of one group into two areas.
    tree.AddUpload("LINKA.ZIP", "one file, two names");
    std::filesystem::create_hard_link(tree.Upload("LINKA.ZIP"), tree.Upload("LINKB.ZIP"));
    tail += UploadMove("LINKA.ZIP", "A00") + UploadMove("LINKB.ZIP", "A01");
    WriteFile(tree.Bbs("TEMP.BAT"), batch + tail + PlainMoves(tree, "Z%04u.ZIP", 4));
  };
  CommandTree alone;
  lay(alone);
  // Every open of the one file is refused.
  const std::vector<std::string> unreadable =
      Injecting({"openat:error=EACCES"}, alone.Upload("LOCKED.ZIP"));
  alone.settings["KORVAN_COMMAND_THREADS"] = "1";
  const RunResult expected = alone.Run({"/C", "TEMP.BAT"}, "", unreadable);
  EXPECT_EQ(expected.exitCode, 1);
  for (const std::string line :
       {"E:\\UPLOAD\\EARLY.ZIP [File not found]\r\n", "E:\\UPLOAD\\HIDDEN.ZIP [File not found]\r\n",
        "E:\\UPLOAD\\SYSTEM.ZIP [File not found]\r\n",
        "E:\\UPLOAD\\LOCKED.ZIP => D:\\DOWNLOAD\\A03\\LOCKED.ZIP [Access denied]\r\n",
        "E:\\UPLOAD\\LINKB.ZIP => D:\\DOWNLOAD\\A01\\LINKB.ZIP [ok]\r\n"}) {
    EXPECT_NE(expected.output.find(line), std::string::npos) << line << expected.output;
  }
  for (const std::string threads : {"", "2"}) {
    CommandTree beside;
    lay(beside);
    if (!threads.empty()) beside.settings["KORVAN_COMMAND_THREADS"] = threads;
    const RunResult got = beside.Run(
        {"/C", "TEMP.BAT"}, "", Injecting({"openat:error=EACCES"}, beside.Upload("LOCKED.ZIP")));
    EXPECT_EQ(got.output, expected.output) << "threads " << threads;
    EXPECT_EQ(got.errors, expected.errors) << "threads " << threads;
    EXPECT_EQ(got.exitCode, expected.exitCode);
    EXPECT_EQ(beside.Files(), alone.Files()) << "threads " << threads;
  }
}

// Waits, up to a minute, for the file to stand.
bool AwaitFile(const std::filesystem::path& file) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The run reads its commands from a fifo: FIRST.BAT, then, once `awaited` is there, the
// change is made and only then is SECOND.BAT named.
RunResult RunWithChangeBetweenBatches(CommandTree& tree, const std::filesystem::path& awaited,
                                      const std::function<void()>& change) {
  const std::filesystem::path commands = tree.Bbs("COMMANDS");
  EXPECT_EQ(::mkfifo(commands.c_str(), 0600), 0);
  std::thread writer([&] {
    int fifo = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Opened once the run has it open for reading.
    while ((fifo = ::open(commands.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
           errno == ENXIO && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fifo < 0) return;
    const auto say = [&](std::string_view line) {
      EXPECT_EQ(::write(fifo, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    };
    say("FIRST.BAT\r\n");
    if (AwaitFile(awaited)) {
      change();
      say("SECOND.BAT\r\n");
    }
    ::close(fifo);
  });
  const RunResult result = tree.Run({}, "", {"/bin/sh", "-c", "exec \"$@\" < COMMANDS", "sh"});
  writer.join();
  return result;
}

// The last file FIRST.BAT moves, when it holds the lines PlainMoves gives for `count` files.
std::filesystem::path LastPlainMove(CommandTree& tree, const char* format, std::size_t count) {
  char last[16];
  std::snprintf(last, sizeof last, format, static_cast<unsigned>(count - 1));
  char area[8];
  std::snprintf(area, sizeof area, "A%02u", static_cast<unsigned>((count - 1) % 4));
  return tree.downloads / "DOWNLOAD" / area / last;
}

// FIRST.BAT moves enough files out of the upload directory for the threads to start,
// which reads its listing; once its last file has moved, three sources are changed: one
// replaced by a directory, one made hidden, one removed, and only then is SECOND.BAT
// named. Its lines are planned from the listing as it was read, which still has the three
// as files; the move finds each changed.
RunResult RunWithSourcesChanged(CommandTree& tree) {
  tree.AddUpload("ADIR.ZIP", "a directory soon");
  tree.AddUpload("HIDDEN.ZIP", "hidden soon");
  tree.AddUpload("GONE.ZIP", "gone soon");
  const std::size_t first = command::ParallelMoves::kMovesBeforeThreads + 4;
  WriteFile(tree.Bbs("FIRST.BAT"), PlainMoves(tree, "L%04u.ZIP", first));
  // Within the first lines the threads are handed together: all planned before any moves.
  std::string second = PlainMoves(tree, "S%04u.ZIP", 12);
  second.insert(second.find("MOVE E:\\UPLOAD\\S0001"), UploadMove("ADIR.ZIP", "A01"));
  second.insert(second.find("MOVE E:\\UPLOAD\\S0004"), UploadMove("HIDDEN.ZIP", "A02"));
  second.insert(second.find("MOVE E:\\UPLOAD\\S0007"), UploadMove("GONE.ZIP", "A03"));
  WriteFile(tree.Bbs("SECOND.BAT"), second);
  return RunWithChangeBetweenBatches(tree, LastPlainMove(tree, "L%04u.ZIP", first), [&] {
    std::filesystem::remove(tree.Upload("ADIR.ZIP"));
    std::filesystem::create_directory(tree.Upload("ADIR.ZIP"));
    StoreSambaAttributes(tree.Upload("HIDDEN.ZIP"), kStoredHidden);
    std::filesystem::remove(tree.Upload("GONE.ZIP"));
  });
}

TEST(SideBySide, ASourceChangedSinceItsListingWasReadIsReportedAsOneLineAtATime) {
  CommandTree alone;
  alone.settings["KORVAN_COMMAND_THREADS"] = "1";
  const RunResult expected = RunWithSourcesChanged(alone);
  for (const std::string line :
       {"E:\\UPLOAD\\ADIR.ZIP [File not found]\r\n", "E:\\UPLOAD\\HIDDEN.ZIP [File not found]\r\n",
        "E:\\UPLOAD\\GONE.ZIP [File not found]\r\n",
        "E:\\UPLOAD\\S0011.ZIP => D:\\DOWNLOAD\\A03\\S0011.ZIP [ok]\r\n"}) {
    EXPECT_NE(expected.output.find(line), std::string::npos) << line << expected.output;
  }
  for (const std::string threads : {"", "3"}) {
    CommandTree beside;
    if (!threads.empty()) beside.settings["KORVAN_COMMAND_THREADS"] = threads;
    const RunResult got = RunWithSourcesChanged(beside);
    EXPECT_EQ(got.output, expected.output) << "threads " << threads;
    EXPECT_EQ(got.errors, expected.errors) << "threads " << threads;
    EXPECT_EQ(got.exitCode, expected.exitCode);
    EXPECT_EQ(beside.Files(), alone.Files()) << "threads " << threads;
  }
}

// Between two batches an area is renamed away and a new directory made under its name:
// the second batch's moves into it land in the new one, as one line at a time puts them
// there by its path, though the run's moves side by side held the old one open.
TEST(SideBySide, AnAreaReplacedBetweenTwoBatchesGetsTheSecondBatchsFiles) {
  const auto run = [](CommandTree& tree) {
    const std::size_t first = command::ParallelMoves::kMovesBeforeThreads + 4;
    WriteFile(tree.Bbs("FIRST.BAT"), PlainMoves(tree, "L%04u.ZIP", first));
    WriteFile(tree.Bbs("SECOND.BAT"), PlainMoves(tree, "S%04u.ZIP", 12));
    return RunWithChangeBetweenBatches(tree, LastPlainMove(tree, "L%04u.ZIP", first), [&] {
      const std::filesystem::path area = tree.downloads / "DOWNLOAD" / "A01";
      std::filesystem::rename(area, tree.downloads / "DOWNLOAD" / "OLD01");
      std::filesystem::create_directory(area);
    });
  };
  CommandTree alone;
  alone.settings["KORVAN_COMMAND_THREADS"] = "1";
  const RunResult expected = run(alone);
  EXPECT_TRUE(std::filesystem::exists(alone.downloads / "DOWNLOAD" / "A01" / "S0001.ZIP"));
  CommandTree beside;
  const RunResult got = run(beside);
  EXPECT_EQ(got.output, expected.output);
  EXPECT_EQ(got.exitCode, expected.exitCode);
  EXPECT_EQ(beside.Files(), alone.Files());
}

}  // namespace
}  // namespace korvan::test
