// Kills at random moments: korvan killed with SIGKILL while it scans thousands of entries,
// and korvan-command killed while it moves big uploads across file systems. After each
// kill the tree keeps its invariants, and a run to the end then files every upload.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "tests/faults/FaultBoard.h"
#include "tests/support/SmallFileSystem.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr int kKills = 100;

// Runs the program, kills it after the delay, and waits for it and for what it started.
RunResult KilledAfter(const fs::path& program, const std::vector<std::string>& args,
                      const RunOptions& options, Micros delay) {
  RunningProgram running(program, args, options);
  std::this_thread::sleep_for(delay);
  running.Kill(SIGKILL);
  return running.Wait();
}

// Where a kill found the run, told by what it left behind.
std::string KillPoint(const RunResult& killed, const TreeState& state) {
  if (killed.exitCode != 128 + SIGKILL) return "ended before the kill";
  if (state.filed > 0) return "killed while the batch ran, or after";
  if (state.appendedLines > 0) return "killed during the scan";
  return "killed before the first FILES.BBS line";
}

void PrintTally(const std::map<std::string, int>& tally) {
  for (const auto& [point, count] : tally) {
    std::cout << "[ kills ] " << count << " " << point << "\n";
  }
}

TEST(KilledScan, EveryKillLeavesTheTreeWholeAndTheNextRunFilesEverything) {
  AdoptOrphans adopt;  // an interpreter korvan left running is waited for, too
  PlanShape shape;
  shape.entries = 2000;
  shape.waitingCycle = 4;
  shape.waitingInCycle = 1;
  const UploadPlan plan(shape);

  const Micros scan = TimeOfARecordedRun(plan);

  // The kills are spread over the scan, and a little past it into the batch run.
  std::mt19937 random(FaultSeed());
  std::uniform_int_distribution<long> moment(0, scan.count() * 5 / 4);
  std::map<std::string, int> tally;
  for (int kill = 0; kill < kKills && !HasFailure(); ++kill) {
    BoardTree board;
    board.environment.erase("COMSPEC");
    Lay(board, plan);
    TreeInvariants invariants(board, plan);
    invariants.AllowCutLines();
    const Micros delay(moment(random));
    const RunResult killed = KilledAfter(BuiltProgram("korvan"), {}, InBbs(board), delay);
    TreeState state = invariants.Examine();
    EXPECT_TRUE(state.broken.empty()) << "killed after " << delay.count() << " us:\n"
                                      << Described(state);
    ++tally[KillPoint(killed, state)];

    const RunResult complete = RunProgram(BuiltProgram("korvan"), {}, InBbs(board));
    EXPECT_EQ(complete.exitCode, 0) << complete.output.substr(0, 400);
    state = invariants.ExamineComplete();
    EXPECT_TRUE(state.broken.empty()) << "the run after a kill at " << delay.count() << " us:\n"
                                      << Described(state);
  }
  PrintTally(tally);
}

// D: (and E:, when it can be) on a file system of its own: a tmpfs mounted over the
// board's directory when this process may mount, else D: reached through a symbolic
// link into /dev/shm.
class SeparateFileSystems {
 public:
  explicit SeparateFileSystems(BoardTree& board)
      : downloads_(kSize, 64, board.dir / "d"), uploads_(kSize, 64, board.dir / "e") {
    if (downloads_.mounted() && uploads_.mounted()) {
      how_ = "D: and E: on two tmpfs";
    } else if (struct stat shm{}, tree{}; ::stat("/dev/shm", &shm) == 0 &&
                                          ::stat(board.dir.path().c_str(), &tree) == 0 &&
                                          shm.st_dev != tree.st_dev) {
      shm_.emplace("/dev/shm");
      fs::remove_all(board.dir / "d");
      fs::create_symlink(shm_->path(), board.dir / "d");
      how_ = "D: through a symbolic link into /dev/shm";
    }
    if (ready()) fs::create_directories(board.Area("")), fs::create_directories(board.Upload(""));
  }
  bool ready() const { return !how_.empty(); }
  const std::string& how() const { return how_; }

 private:
  static constexpr std::size_t kSize = 256u << 20;
  SmallFileSystem downloads_;
  SmallFileSystem uploads_;
  std::optional<TempDir> shm_;
  std::string how_;
};

// Every upload back in the upload directory, every copy and temporary copy gone.
void PutBack(const BoardTree& board, const UploadPlan& plan) {
  for (const std::string& area : plan.areas) {
    for (const auto& entry : fs::directory_iterator(board.Area(area))) {
      if (entry.path().filename() != "FILES.BBS") fs::remove(entry.path());
    }
  }
  for (const PlannedUpload* upload : plan.Waiting()) {
    if (!fs::exists(board.Upload(upload->name))) board.AddUpload(upload->name, upload->bytes);
  }
}

TEST(KilledMoves, EveryKillLeavesEachUploadWholeInOnePlaceAndTheBatchRunAgainFilesThem) {
  BoardTree board;
  SeparateFileSystems separate(board);
  if (!separate.ready()) GTEST_SKIP() << "no second file system to move across";

  PlanShape shape;
  shape.entries = 6;
  shape.areas = 2;
  shape.uploadBytes = 3u << 19;
  shape.waitingCycle = 1;
  shape.waitingInCycle = 1;
  shape.dotLineEvery = 0;
  const UploadPlan plan(shape);
  Lay(board, plan);
  board.WriteFile("bbs/TEMP.BAT", plan.Batch());
  const TreeInvariants invariants(board, plan);
  const std::vector<std::string> batch = {"/C", "TEMP.BAT"};

  // One whole batch, to spread the kills over the time it takes.
  const auto start = Clock::now();
  RunProgram(BuiltProgram("korvan-command"), batch, InBbs(board));
  const auto whole = std::chrono::duration_cast<Micros>(Clock::now() - start);
  std::cout << "[ kills ] " << separate.how() << "; a whole batch took " << whole.count()
            << " us\n";
  TreeState state = invariants.ExamineFiled();
  ASSERT_TRUE(state.broken.empty()) << Described(state);

  std::mt19937 random(FaultSeed());
  std::uniform_int_distribution<long> moment(0, whole.count());
  int cutShort = 0;
  int leftBehind = 0;
  int inBoth = 0;
  int stillInBoth = 0;
  for (int kill = 0; kill < kKills && !HasFailure(); ++kill) {
    PutBack(board, plan);
    const Micros delay(moment(random));
    KilledAfter(BuiltProgram("korvan-command"), batch, InBbs(board), delay);
    state = invariants.Examine(true);
    EXPECT_TRUE(state.broken.empty()) << "killed after " << delay.count() << " us:\n"
                                      << Described(state);
    cutShort += state.temporaries;
    inBoth += state.inBothPlaces;

    RunProgram(BuiltProgram("korvan-command"), batch, InBbs(board));
    state = invariants.ExamineFiled(true);
    EXPECT_TRUE(state.broken.empty()) << "the batch after a kill at " << delay.count() << " us:\n"
                                      << Described(state);
    leftBehind += state.temporaries;
    stillInBoth += state.inBothPlaces;
    EXPECT_EQ(state.inBothPlaces, 0) << "the batch run again finishes an interrupted move";
    EXPECT_EQ(state.temporaries, 0) << "the batch run again removes the copies a kill cut short";
  }
  std::cout << "[ kills ] " << cutShort << " temporary copies cut short by a kill, " << leftBehind
            << " still there after the batch ran again; " << inBoth
            << " uploads whole both in the upload directory and in their area, " << stillInBoth
            << " still so after the batch ran again\n";
}

TEST(KilledMoves, AWholeCopyLeftByAnInterruptedMoveLetsTheMoveFinish) {
  BoardTree board;
  SeparateFileSystems separate(board);
  if (!separate.ready()) GTEST_SKIP() << "no second file system to move across";
  board.AddArea("ABC");
  struct Case {
    const char* what;
    std::string there;  // the bytes already in the area
    bool sameTime;
    const char* result;
  };
  const Case cases[] = {
      {"a whole copy with the upload's date", "upload", true, "ok"},
      {"the same bytes with another date", "upload", false, "ok"},
      {"other bytes of the same length and date", "UPLOAD", true, "File exists"},
      {"a shorter file", "up", true, "File exists"},
  };
  for (const Case& c : cases) {
    board.AddUpload("FOO.ZIP", "upload");
    WriteFile(board.Area("ABC") / "FOO.ZIP", c.there);
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(board.Upload("FOO.ZIP"), stamp);
    fs::last_write_time(board.Area("ABC") / "FOO.ZIP",
                        c.sameTime ? stamp : stamp - std::chrono::seconds(1));
    const RunResult result =
        RunProgram(BuiltProgram("korvan-command"),
                   {"/C", "MOVE", "E:\\UPLOAD\\FOO.ZIP", "D:\\DOWNLOAD\\ABC"}, InBbs(board));
    EXPECT_EQ(result.output, "E:\\UPLOAD\\FOO.ZIP => D:\\DOWNLOAD\\ABC\\FOO.ZIP [" +
                                 std::string(c.result) + "]\r\n")
        << c.what;
    EXPECT_EQ(fs::exists(board.Upload("FOO.ZIP")), std::string(c.result) != "ok") << c.what;
    EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), c.there) << c.what;
    fs::remove(board.Upload("FOO.ZIP"));
  }
}

}  // namespace
}  // namespace korvan::test
