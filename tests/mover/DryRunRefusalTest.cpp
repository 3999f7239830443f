// A dry run is a setup check: where the run's writes would be refused (TEMP.BAT in the
// current directory, the area's FILES.BBS), the dry run ends as the run then ends, with
// the same failure number, step and path, and writes nothing; where the interpreter
// would refuse a move, the dry run tells the same reason and exits 2 as the run does.
// Each case runs both ways and compares them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/mover/BoardTree.h"
#include "tests/support/HeldLock.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/StoredAttributes.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSetpriv = "/usr/bin/setpriv";
constexpr int kNobody = 65534;
// Mode 0755: other users can enter and list a directory but cannot create or remove names in it.
constexpr auto kReachable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

// The failure's line on standard error ("korvan: Name (N) at step S: path (host ...)").
std::string FailureLine(const std::string& errors) {
  // The whole line has to match, hence the open ending. A line with "(75) at step 10200" and a
  // path after it fits; a message without a number and a step is passed over.
  static const std::regex kFailure("korvan: .* \\([0-9]+\\) at step [0-9]+.*");
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, kFailure)) return line;
  }
  return "";
}

// One fault and how both runs must end under it. The number is the expected exit code as well as
// the failure number.
struct Refusal {
  std::string_view what;
  int number;
  int step;
  bool asAnotherUser;  // run as nobody, in a board that belongs to root
  // Lays the fault on the usual board; what it answers (a mount) lasts for both runs.
  std::function<std::shared_ptr<void>(BoardTree&)> lay;
};

// GoogleTest finds this by argument type and shows the case's description in place of the object's
// raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.what;
}

fs::path FilesBbs(const BoardTree& board) {
  return board.Area("ABC") / "FILES.BBS";
}

// A row whose number is 70 must return something that is not null, because the test takes null
// there for a mount that could not be made and skips the case.
const Refusal kRefusals[] = {
    {"FILES.BBS read-only by its mode", 75, 10200, false,
     [](BoardTree& board) -> std::shared_ptr<void> {
       WriteFile(FilesBbs(board), "OLD.ZIP       old\r\n");
       // The test runs as root, whom mode bits do not normally stop from writing, so this row
       // depends on korvan heeding the mode itself.
       fs::permissions(FilesBbs(board), fs::perms::owner_read | fs::perms::group_read);
       return nullptr;
     }},
    {"FILES.BBS read-only by its stored attribute", 75, 10200, false,
     [](BoardTree& board) -> std::shared_ptr<void> {
       WriteFile(FilesBbs(board), "OLD.ZIP       old\r\n");
       StoreHexAttributes(FilesBbs(board), kStoredReadOnly);
       return nullptr;
     }},
    {"the area on a read-only mount", 70, 10200, false,
     [](BoardTree& board) -> std::shared_ptr<void> {
       auto mount = std::make_shared<ReadOnlyBindMount>(board.Area("ABC"));
       // A null answer turns the case into a skip, so a machine that does not allow the mount
       // reports no false failure.
       if (!mount->mounted()) return nullptr;
       return mount;
     }},
    {"FILES.BBS a link to /dev/null", 54, 10200, false,
     [](BoardTree& board) -> std::shared_ptr<void> {
       fs::create_symlink("/dev/null", FilesBbs(board));
       return nullptr;
     }},
    {"FILES.BBS a link to nothing", 75, 10200, false,
     [](BoardTree& board) -> std::shared_ptr<void> {
       // The target is looked up beside the link, in the area, where nothing of that name is laid:
       // the link exists but opening it for reading finds no file.
       fs::create_symlink("NOWHERE.BBS", FilesBbs(board));
       return nullptr;
     }},
    {"FILES.BBS a fifo", 57, 10200, false,
     [](BoardTree& board) -> std::shared_ptr<void> {
       ::mkfifo(FilesBbs(board).c_str(), 0644);
       return nullptr;
     }},
    {"FILES.BBS held by another program", 70, 10200, false,
     [](BoardTree& board) -> std::shared_ptr<void> {
       WriteFile(FilesBbs(board), "OLD.ZIP       old\r\n");
       // The lock is returned so that it is still held when the second run starts.
       return std::make_shared<HeldLock>(FilesBbs(board), false);
     }},
    {"an area of root's, run as another user", 75, 10200, true,
     [](BoardTree&) -> std::shared_ptr<void> { return nullptr; }},
    {"a hidden TEMP.BAT, which the delete after its making does not find", 53, 10100, false,
     [](BoardTree& board) -> std::shared_ptr<void> {
       // This is the row where a TEMP.BAT exists beforehand, so the test can check that the dry
       // run leaves its bytes alone.
       board.WriteFile("bbs/TEMP.BAT", "ECHO kept\r\n");
       StoreHexAttributes(board.Bbs("TEMP.BAT"), kStoredHidden);
       return nullptr;
     }},
    {"a current directory the user may not write", 75, 10100, true,
     [](BoardTree& board) -> std::shared_ptr<void> {
       // OpenToOthers has just opened bbs/ to everyone; this takes the write right back, so nobody
       // cannot create TEMP.BAT and the failure comes at step 10100.
       fs::permissions(board.Bbs(), kReachable);
       return nullptr;
     }},
};

// The fixture both suites share. It carries no parameter of its own, since each suite below adds a
// different row type. GoogleTest builds a new one for each case, so no fault reaches the next
// case's board.
class DryRunRefusalBase : public ::testing::Test {
 protected:
  // korvan in bbs/, as nobody when the case asks, from copies of the programs in a
  // directory every user can reach (the build tree may be its owner's alone).
  RunResult Run(bool asAnotherUser, std::vector<std::string> arguments) {
    RunOptions options;
    options.workingDirectory = board.Bbs();
    options.environment = board.environment;
    if (!asAnotherUser) return RunProgram(BuiltProgram("korvan"), arguments, options);
    // The words go in front of korvan's own arguments, so "--dry-run" ends up after the program's
    // path and is read by korvan, not by setpriv. Clearing the groups keeps root's supplementary
    // groups from granting access.
    arguments.insert(arguments.begin(),
                     {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                      "--clear-groups", (programs.path() / "korvan").string()});
    return RunProgram(kSetpriv, arguments, options);
  }
  // Every user may reach the board and write its current directory; the rest is root's.
  void OpenToOthers() {
    fs::permissions(programs.path(), kReachable);
    for (const char* program : {"korvan", "korvan-command"}) {
      fs::copy_file(BuiltProgram(program), programs / program);
    }
    // Reaching a file needs the execute right on each directory above it. If one of these were
    // left closed, the run would fail there and not at the fault under test.
    for (const fs::path& dir : {board.dir.path(), board.dir / "e", board.dir / "e/UPLOAD",
                                board.dir / "d", board.dir / "d/DOWNLOAD", board.Area("ABC")}) {
      fs::permissions(dir, kReachable);
    }
    // With bbs/ writable, TEMP.BAT can be made and the run gets as far as the area. The area stays
    // at 0755, which by itself is the fault in the row that lays nothing.
    fs::permissions(board.Bbs(), fs::perms::all);
  }
  BoardTree board;
  TempDir programs;
};

class DryRunRefusal : public DryRunRefusalBase, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DryRunRefusal, EndsAsTheRunEnds) {
  const Refusal& refusal = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to lay its fault";
  if (refusal.asAnotherUser && !fs::exists(kSetpriv)) GTEST_SKIP() << "setpriv is not installed";
  board.LayOneWaitingUpload();
  if (refusal.asAnotherUser) OpenToOthers();
  // The fault comes last because it may narrow rights that OpenToOthers has just set. Being local,
  // held is released before the fixture's board is destroyed, so a mount or lock does not outlast
  // its directory.
  const std::shared_ptr<void> held = refusal.lay(board);
  // Two rows have the number 70, but the one with the lock never answers null, so only the mount
  // can lead to this skip.
  if (refusal.number == 70 && held == nullptr) GTEST_SKIP() << "no read-only mount";

  // The optional keeps a missing TEMP.BAT apart from an empty one, so a dry run that created an
  // empty file would be noticed.
  const std::optional<std::string> batchBefore =
      fs::exists(board.Bbs("TEMP.BAT")) ? std::optional(ReadFile(board.Bbs("TEMP.BAT")))
                                        : std::nullopt;
  const RunResult dry = Run(refusal.asAnotherUser, {"--dry-run"});
  EXPECT_EQ(fs::exists(board.Bbs("TEMP.BAT")) ? std::optional(ReadFile(board.Bbs("TEMP.BAT")))
                                              : std::nullopt,
            batchBefore)
      << "a dry run makes and changes nothing";
  EXPECT_EQ(dry.exitCode, refusal.number) << dry.output << dry.errors;
  const std::string dryLine = FailureLine(dry.errors);
  EXPECT_NE(dry.output.find(" in line " + std::to_string(refusal.step) + " of module KORVAN"),
            std::string::npos)
      << "its report line is a line of the plan: " << dry.output;

  // The real run comes second because it may change the board, while the dry run is expected to
  // leave it as it was laid.
  const RunResult real = Run(refusal.asAnotherUser, {});
  EXPECT_EQ(real.exitCode, refusal.number) << real.errors;
  const std::string realLine = FailureLine(real.errors);
  // This also guards the comparison below: FailureLine gives an empty string when it finds
  // nothing, and two empty strings would count as equal.
  EXPECT_NE(realLine.find(") at step " + std::to_string(refusal.step)), std::string::npos)
      << realLine;
  EXPECT_EQ(dryLine, realLine) << "the same failure, step and path";
  EXPECT_EQ(ReadFile(board.Upload("FOO.ZIP")), "foo") << "the upload waits";
}

// A move the interpreter would refuse, and the reason it gives.
struct RefusedMove {
  std::string_view what;
  // The dry run shows this in round brackets, the real run in square ones.
  std::string_view reason;
  bool asAnotherUser;
  std::function<std::shared_ptr<void>(BoardTree&)> lay;
};

void PrintTo(const RefusedMove& move, std::ostream* out) {
  *out << move.what;
}

const RefusedMove kRefusedMoves[] = {
    {"an upload the user may not read", "Access denied", true,
     [](BoardTree& board) -> std::shared_ptr<void> {
       // Opening the area leaves the upload's own mode, 0600 and owned by root, as the one
       // obstacle.
       fs::permissions(board.Area("ABC"), fs::perms::all);
       fs::permissions(board.Upload("FOO.ZIP"), fs::perms::owner_read | fs::perms::owner_write);
       return nullptr;
     }},
    {"an upload held by another program", "Sharing violation", false,
     [](BoardTree& board) -> std::shared_ptr<void> {
       return std::make_shared<HeldLock>(board.Upload("FOO.ZIP"));
     }},
    {"an area the user may not write into", "Access denied", true,
     [](BoardTree& board) -> std::shared_ptr<void> {
       WriteFile(FilesBbs(board), "OLD.ZIP       old\r\n");
       // At 0666 FILES.BBS can be updated by nobody, so the run gets past step 10200. The area
       // itself stays at 0755, so no new file can be created in it and the move is what fails.
       fs::permissions(FilesBbs(board), fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read | fs::perms::others_write);
       return nullptr;
     }},
};

class DryRunRefusedMove : public DryRunRefusalBase,
                          public ::testing::WithParamInterface<RefusedMove> {};

TEST_P(DryRunRefusedMove, IsToldWithTheInterpretersReason) {
  const RefusedMove& move = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to lay its fault";
  if (move.asAnotherUser && !fs::exists(kSetpriv)) GTEST_SKIP() << "setpriv is not installed";
  board.LayOneWaitingUpload();
  if (move.asAnotherUser) {
    OpenToOthers();
    // Moving a file away removes its name from this directory, which needs the write right here.
    // Without it the move could be refused for a reason other than the one laid.
    fs::permissions(board.dir / "e/UPLOAD", fs::perms::all);
  }
  const std::shared_ptr<void> held = move.lay(board);

  const RunResult dry = Run(move.asAnotherUser, {"--dry-run"});
  EXPECT_EQ(dry.exitCode, 2) << dry.output << dry.errors;
  EXPECT_NE(dry.errors.find("korvan: FOO.ZIP would stay in E:\\UPLOAD: its move to "
                            "D:\\DOWNLOAD\\ABC would be refused (" +
                            std::string(move.reason) + ")"),
            std::string::npos)
      << dry.errors;
  // A move that would be refused still stands in the plan; the warning is added on standard error.
  EXPECT_NE(dry.output.find("MOVE E:\\UPLOAD\\FOO.ZIP"), std::string::npos) << dry.output;

  const RunResult real = Run(move.asAnotherUser, {});
  EXPECT_EQ(real.exitCode, 2) << real.output << real.errors;
  // Both streams are searched, so the test does not depend on which of them carries the
  // interpreter's message.
  EXPECT_NE((real.output + real.errors).find("[" + std::string(move.reason) + "]"),
            std::string::npos)
      << "the interpreter gives the same reason: " << real.output << real.errors;
  EXPECT_EQ(ReadFile(board.Upload("FOO.ZIP")), "foo") << "the upload waits";
}

// A case's name for the test's: the letters and digits of what it is.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest accepts only letters, digits and underscores in these names and wants them unique
  // within a suite. "FILES.BBS a fifo" becomes "FILESBBSafifo", so two descriptions must differ in
  // more than blanks and punctuation.
  std::string name;
  for (const char c : info.param.what) {
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

// The first case runs as
// EachRefusal/DryRunRefusedMove.IsToldWithTheInterpretersReason/anuploadtheusermaynotread, which
// is the form a test filter needs.
INSTANTIATE_TEST_SUITE_P(EachRefusal, DryRunRefusedMove, ::testing::ValuesIn(kRefusedMoves),
                         CaseName<RefusedMove>);

INSTANTIATE_TEST_SUITE_P(EachSetupFault, DryRunRefusal, ::testing::ValuesIn(kRefusals),
                         CaseName<Refusal>);

}  // namespace
}  // namespace korvan::test
