// A board on a file system that keeps no locks (NFS without a lock manager answers
// ENOLCK; others EOPNOTSUPP): every flock of both programs is refused so, injected with
// strace, and the run still does the whole job.

#include <gtest/gtest.h>

#include <string>

#include "tests/command/CommandTree.h"
#include "tests/faults/FaultBoard.h"

namespace korvan::test {
namespace {

TEST(NoLocks, ARunWhereNoFileCanBeLockedFilesEverything) {
  for (const char* refusal : {"ENOLCK", "EOPNOTSUPP"}) {
    BoardTree board;
    board.environment.erase("COMSPEC");  // korvan's own interpreter, which moves
    PlanShape shape;
    shape.entries = 30;
    const UploadPlan plan(shape);
    Lay(board, plan);
    const TreeInvariants invariants(board, plan);
    std::vector<std::string> words = Injecting({std::string("flock:error=") + refusal});
    const std::string program = words.front();
    words.erase(words.begin());
    words.push_back(BuiltProgram("korvan").string());
    const RunResult result = RunProgram(program, words, InBbs(board));
    EXPECT_EQ(result.exitCode, 0) << refusal << "\n" << OutputEnd(result) << result.errors;
    const TreeState state = invariants.ExamineComplete();
    EXPECT_TRUE(state.broken.empty()) << refusal << "\n" << Described(state);
    EXPECT_EQ(state.waiting, 0) << refusal;
  }
}

}  // namespace
}  // namespace korvan::test
