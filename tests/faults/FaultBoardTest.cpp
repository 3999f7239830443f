// The invariant checks themselves: each way of breaking a tree is seen.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/move/MoveSession.h"
#include "tests/faults/FaultBoard.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

// Checks the checker: lays a sound tree, breaks it in one known way and expects TreeInvariants to
// report that breakage. The table pairs each change to the tree with a piece of the text that
// Described must then give. The loop takes each row through the same steps on a board of its own,
// while all rows share one plan, which no row changes.
TEST(TreeInvariants, SeeEveryBreakage) {
  PlanShape shape;
  shape.entries = 10;
  // The table needs both areas: it changes old bytes in A00 and breaks the rest mostly in A01.
  shape.areas = 2;
  const UploadPlan plan(shape);
  // The lambdas in the table capture this by reference, so the plan has to outlive them.
  const PlannedUpload& upload = *plan.Waiting().front();  // F0001.ZIP for A01
  const auto filesBbs = [](const BoardTree& board, const char* area) {
    return board.Area(area) / "FILES.BBS";
  };
  struct Breakage {
    const char* what;
    std::function<void(BoardTree&)> make;
    // Only a part of the report, since one change may break more than one invariant.
    std::string seen;
  };
  // clang-format off
  const Breakage breakages[] = {
      {"an upload lost", [&](BoardTree& b) { fs::remove(b.Upload(upload.name)); }, "F0001.ZIP is neither waiting nor in A01 (it is nowhere)"},
      {"an upload moved elsewhere", [&](BoardTree& b) { fs::rename(b.Upload(upload.name), b.dir / "d/DOWNLO"); }, "(it is at d/DOWNLO)"},
      {"an upload in both places", [&](BoardTree& b) { fs::copy_file(b.Upload(upload.name), b.Area("A01") / upload.name); }, "F0001.ZIP stands both in the upload directory and in A01"},
      {"a partial copy under the final name", [&](BoardTree& b) { fs::remove(b.Upload(upload.name)); WriteFile(b.Area("A01") / upload.name, upload.bytes.substr(0, 5)); }, "as a partial or changed copy of 5 bytes"},
      {"a temporary copy", [&](BoardTree& b) { WriteFile(b.Area("A01") / (std::string(host::kMoveTemporaryPrefix) + "x"), "u"); }, "A01 holds the temporary copy"},
      {"a stray file in an area", [&](BoardTree& b) { WriteFile(b.Area("A01") / "OTHER.ZIP", "o"); }, "A01 holds OTHER.ZIP"},
      {"a stray file in the download directory", [&](BoardTree& b) { WriteFile(b.Area("") / "A0", "o"); }, "the download directory holds A0"},
      {"old bytes of FILES.BBS changed", [&](BoardTree& b) { WriteFile(filesBbs(b, "A00"), "changed\r\n"); }, "the FILES.BBS of A00 lost its old bytes"},
      {"a torn FILES.BBS line", [&](BoardTree& b) { WriteFile(filesBbs(b, "A01"), UploadPlan::FilesBbsLine(upload).substr(0, 20)); }, "the FILES.BBS of A01 ends in a torn line"},
      {"a FILES.BBS line of no upload", [&](BoardTree& b) { WriteFile(filesBbs(b, "A01"), "F0002.ZIP     not of this area\r\n"); }, "the FILES.BBS of A01 holds the line"},
  };
  // clang-format on
  for (const Breakage& breakage : breakages) {
    // A new board for each row, so that no breakage carries over into the next.
    BoardTree board;
    Lay(board, plan);
    const TreeInvariants invariants(board, plan);
    // The unbroken tree must report nothing, else the text sought below might have been there
    // before the change.
    ASSERT_TRUE(invariants.Examine().broken.empty()) << Described(invariants.Examine());
    breakage.make(board);
    EXPECT_NE(Described(invariants.Examine()).find(breakage.seen), std::string::npos)
        << breakage.what << ": " << Described(invariants.Examine());
  }
}

}  // namespace
}  // namespace korvan::test
