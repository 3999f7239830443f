// Two korvan runs started on one board, at the same moment or one a little after the
// other, again and again. A run holds its current directory for its whole life, so
// exactly one of them files the uploads and the other ends at step 10100 with 70
// "Permission denied" before it has deleted, created or appended anything: every upload
// is filed once and every FILES.BBS gains each line once.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "tests/faults/FaultBoard.h"

namespace korvan::test {
namespace {

using Micros = std::chrono::microseconds;

// Two runs sharing one batch file doubled every FILES.BBS line in about one try of
// fifteen; this many tries show such a fault all but surely.
constexpr int kRounds = 90;

// The FILES.BBS of each area as one whole run leaves it: its old lines, then one line for
// each waiting upload of the area, in the listing's order.
std::map<std::string, std::string> FilesBbsAfterOneRun(const UploadPlan& plan) {
  std::map<std::string, std::string> expected;
  for (const std::string& area : plan.areas) expected[area] = OldFilesBbs(area);
  for (const PlannedUpload* upload : plan.Waiting()) {
    expected[upload->area] += UploadPlan::FilesBbsLine(*upload) + "\r\n";
  }
  return expected;
}

std::string FilesBbsOf(const BoardTree& board, const std::string& area) {
  const std::filesystem::path file = board.Area(area) / "FILES.BBS";
  return std::filesystem::exists(file) ? ReadFile(file) : std::string();
}

// Whether the process has ended (it is not reaped: Wait still collects it).
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// The run that was refused showed the banner and its settings, then the one report.
bool RefusedAtTheStart(const RunResult& result) {
  return result.output.starts_with(kBanner) &&
         EndedWithReport(result, 70, "Permission denied", 10100);
}

TEST(TwoRunsAtOnce, OneFilesEverythingAndTheOtherIsRefusedBeforeItTouchesAnything) {
  AdoptOrphans adopt;
  PlanShape shape;
  shape.entries = 600;
  const UploadPlan plan(shape);
  const std::map<std::string, std::string> filesBbs = FilesBbsAfterOneRun(plan);
  // The second run starts within a moment of the first, so that the two meet where each
  // clears the batch file and opens it for the scan (where two runs used to take each
  // other's batch file); or late in the first one's scan, when the first hands its batch
  // file to the interpreter: about the time a run takes whose interpreter only records it.
  const Micros scan = TimeOfARecordedRun(plan);
  std::mt19937 random(FaultSeed());
  std::uniform_int_distribution<long> withinAMoment(0, 400);
  std::uniform_int_distribution<long> lateInScan(scan.count() * 3 / 4, scan.count());
  int firstWon = 0;
  int apart = 0;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    const Micros stagger(round % 3 == 2 ? lateInScan(random) : withinAMoment(random));
    BoardTree board;
    board.environment.erase("COMSPEC");
    Lay(board, plan);
    const TreeInvariants invariants(board, plan);
    RunOptions options = InBbs(board);
    options.startStopped = true;
    RunningProgram first(BuiltProgram("korvan"), {}, options);
    RunningProgram second(BuiltProgram("korvan"), {}, options);
    first.Resume();
    std::this_thread::sleep_for(stagger);
    if (HasEnded(first.pid())) {
      // Started after the first one's end, the second would be a run of its own.
      ++apart;
      continue;
    }
    second.Resume();
    const RunResult one = first.Wait();
    const RunResult other = second.Wait();
    const std::string when = "round " + std::to_string(round) + ", second run after " +
                             std::to_string(stagger.count()) + " us: exit statuses " +
                             std::to_string(one.exitCode) + " and " +
                             std::to_string(other.exitCode);

    // The second may also begin its work only after the first has ended: it then finds
    // nothing left to do, which is a run of its own.
    const auto filedAlone = [](const RunResult& filer, const RunResult& next) {
      return filer.exitCode == 0 && !filer.output.ends_with(kNothingToDo) &&
             (RefusedAtTheStart(next) ||
              (next.exitCode == 0 && next.output.ends_with(kNothingToDo)));
    };
    const bool firstFiled = filedAlone(one, other);
    const bool secondFiled = !firstFiled && filedAlone(other, one);
    EXPECT_TRUE(firstFiled || secondFiled) << when << "\nfirst ending \"" << OutputEnd(one)
                                           << "\"\nsecond ending \"" << OutputEnd(other) << "\"";
    firstWon += firstFiled ? 1 : 0;
    const bool oneAfterTheOther = (firstFiled ? other : one).exitCode == 0;
    apart += oneAfterTheOther ? 1 : 0;

    const TreeState state = invariants.ExamineComplete();
    EXPECT_TRUE(state.broken.empty()) << when << "\n" << Described(state);
    for (const auto& [area, bytes] : filesBbs) {
      EXPECT_EQ(FilesBbsOf(board, area), bytes) << when << ": FILES.BBS of " << area;
    }
    // A run with nothing to do leaves its empty batch file; the run that filed removed it.
    const std::filesystem::path batch = board.Bbs("TEMP.BAT");
    if (oneAfterTheOther) {
      EXPECT_EQ(ReadFile(batch), "") << when;
    } else {
      EXPECT_FALSE(std::filesystem::exists(batch)) << when;
    }
  }
  std::cout << "[ ends ] the first run filed in " << firstWon << " of " << kRounds << " rounds; in "
            << apart << " of them the second began after the first's end\n";
  EXPECT_LT(apart, kRounds / 2);
}

}  // namespace
}  // namespace korvan::test
