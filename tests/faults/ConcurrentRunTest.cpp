// Two korvan runs started at the same moment on one board, again and again. Each ends as
// designed, normally or with a numbered failure of the sharing rules, and the tree keeps
// its invariants; a run alone afterwards files whatever is left.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/faults/FaultBoard.h"

namespace korvan::test {
namespace {

using Micros = std::chrono::microseconds;

constexpr int kRounds = 30;

// The failures two runs on one board can meet: a file the other run holds (70), a file
// the other run made between the search for it and its creation (75), and one the other
// run removed between the two (53); in the steps that open, create or delete TEMP.BAT
// and FILES.BBS.
const std::map<int, std::string> kSharingFailures = {
    {53, "File not found"}, {70, "Permission denied"}, {75, "Path/File access error"}};
const std::set<int> kSharingSteps = {10100, 10200, 10300, 10410};

// How the run ended, in a few words; empty when that is not a designed end.
std::string EndOf(const RunResult& result) {
  if (result.exitCode == 0) {
    if (ReportOf(result)) return {};
    return result.output.ends_with(kNothingToDo) ? "nothing to do" : "the batch ran";
  }
  const std::optional<ReportSeen> report = ReportOf(result);
  const auto failure = kSharingFailures.find(result.exitCode);
  if (!report || !report->step || failure == kSharingFailures.end() ||
      !kSharingSteps.contains(*report->step) ||
      !EndedWithReport(result, result.exitCode, failure->second, report->step)) {
    return {};
  }
  return failure->second + " at " + std::to_string(*report->step);
}

TEST(TwoRunsAtOnce, EachEndsAsDesignedAndTheTreeStaysWhole) {
  AdoptOrphans adopt;
  PlanShape shape;
  shape.entries = 1500;
  const UploadPlan plan(shape);
  const Micros scan = TimeOfARecordedRun(plan);
  // Every second round the second run starts around the end of the first one's scan,
  // when the first one hands its batch file to the interpreter.
  std::mt19937 random(FaultSeed());
  std::uniform_int_distribution<long> aroundScanEnd(scan.count() * 3 / 4, scan.count() * 5 / 4);
  std::map<std::string, int> tally;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    const Micros stagger(round % 2 == 0 ? 0 : aroundScanEnd(random));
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
    second.Resume();
    for (const RunResult& result : {first.Wait(), second.Wait()}) {
      const std::string end = EndOf(result);
      EXPECT_FALSE(end.empty()) << "round " << round << ", second run after " << stagger.count()
                                << " us: exit status " << result.exitCode << ", output ending \""
                                << OutputEnd(result) << "\"";
      ++tally[end];
    }
    TreeState state = invariants.Examine();
    EXPECT_TRUE(state.broken.empty())
        << "round " << round << ", second run after " << stagger.count() << " us:\n"
        << Described(state);

    const RunResult alone = RunProgram(BuiltProgram("korvan"), {}, InBbs(board));
    EXPECT_EQ(alone.exitCode, 0) << alone.output.substr(0, 400);
    state = invariants.ExamineComplete();
    EXPECT_TRUE(state.broken.empty()) << "round " << round << ", the run alone:\n"
                                      << Described(state);
  }
  for (const auto& [end, count] : tally) std::cout << "[ ends ] " << count << " " << end << "\n";
}

}  // namespace
}  // namespace korvan::test
