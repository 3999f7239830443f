#pragma once
// A batch of korvan's MOVE lines into many areas with lines that fail among them, run by
// korvan-command one line at a time (KORVAN_COMMAND_THREADS=1) and with its moves side
// by side (the default), each on a tree of its own laid the same way: what each run
// prints, its exit status and the tree it leaves.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command/ParallelMoves.h"
#include "tests/command/CommandTree.h"
#include "tests/support/HeldLock.h"

namespace korvan::test {

// The batch on one tree: uploads U000.ZIP... into areas A00..., and among them a source
// another program holds with an exclusive flock, a name already taken in its area, a
// missing source, the same source twice (once in other capitals), two lines that give
// one name in one area, an area that is a read-only mount (where the host can make one),
// an ECHO, a MOVE line of another shape, a destination that is no directory, and a move
// back out of an area into the upload directory.
class MixedBatch {
 public:
  // lead: plain moves put first; by default as many as the interpreter makes alone
  // before it starts its threads, so that the mixed lines are made side by side.
  MixedBatch(CommandTree& tree, std::size_t uploads, std::size_t areas,
             std::size_t lead = command::ParallelMoves::kMovesBeforeThreads);
  ~MixedBatch();
  MixedBatch(const MixedBatch&) = delete;
  MixedBatch& operator=(const MixedBatch&) = delete;

  bool readOnlyArea() const { return !readOnly_.empty(); }

 private:
  std::unique_ptr<HeldLock> held_;
  std::filesystem::path readOnly_;  // the read-only mount, while it stands
};

struct BatchOutcome {
  RunResult result;
  std::map<std::string, std::string> files;
};

// Runs TEMP.BAT on the tree with the given thread setting (empty: none).
BatchOutcome RunBatch(CommandTree& tree, const std::string& threads);

}  // namespace korvan::test
