// A batch file left in the current directory as a link to a file elsewhere: the run never
// writes through it. The name is removed and the batch file made anew, so the file the
// link reached keeps its bytes, and the job is done as usual. FILES.BBS, which an
// operator may link into another area on purpose, is still written through its link.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/mover/BoardTree.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

const std::string kOutsideBytes = "the operator's own notes\r\n";

// The line the scan appends for a listed upload: the name field, a blank, the
// description field of 46 characters.
std::string FilesBbsLine(std::string name, std::string description) {
  name.resize(13, ' ');
  description.resize(46, ' ');
  return name + " " + description + "\r\n";
}

enum class LinkKind { kSymbolic, kHard, kDangling };

struct LinkCase {
  const char* name;
  LinkKind kind;
};

class LinkedBatchFile : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    board.LayOneWaitingUpload();
    board.WriteFile("outside/NOTES.TXT", kOutsideBytes);
  }
  fs::path Outside() const { return board.dir / "outside/NOTES.TXT"; }
  BoardTree board;
};

TEST_P(LinkedBatchFile, IsReplacedAndTheFileItReachedKeepsItsBytes) {
  const fs::path batch = board.Bbs("TEMP.BAT");
  switch (GetParam().kind) {
    case LinkKind::kSymbolic:
      fs::create_symlink(Outside(), batch);
      break;
    case LinkKind::kHard:
      fs::create_hard_link(Outside(), batch);
      break;
    case LinkKind::kDangling:
      fs::create_symlink(board.dir / "outside/GONE.TXT", batch);
      break;
  }
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(ReadFile(Outside()), kOutsideBytes);
  EXPECT_EQ(fs::hard_link_count(Outside()), 1u);
  EXPECT_FALSE(fs::exists(board.dir / "outside/GONE.TXT"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(batch))) << "the batch file is removed after its run";
  EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), "foo");
  EXPECT_EQ(ReadFile(board.Area("ABC") / "FILES.BBS"), FilesBbsLine("FOO.ZIP", "a file"));
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedBatchFile,
                         ::testing::Values(LinkCase{"SymbolicLink", LinkKind::kSymbolic},
                                           LinkCase{"HardLink", LinkKind::kHard},
                                           LinkCase{"DanglingSymbolicLink", LinkKind::kDangling}),
                         [](const auto& info) { return std::string(info.param.name); });

// A link to a read-only file still refuses, as the file itself would: the run ends at
// step 10100 and the file is left as it was.
TEST_F(LinkedBatchFile, ToAReadOnlyFileEndsTheRunAndLeavesBoth) {
  fs::permissions(Outside(), fs::perms::owner_read);
  fs::create_symlink(Outside(), board.Bbs("TEMP.BAT"));
  const RunResult result = board.Run();
  EXPECT_NE(result.output.find("in line 10100"), std::string::npos) << result.output;
  EXPECT_NE(result.exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(board.Bbs("TEMP.BAT")));
  EXPECT_EQ(ReadFile(Outside()), kOutsideBytes);
  EXPECT_EQ(ReadFile(board.Upload("FOO.ZIP")), "foo");
}

TEST_F(LinkedBatchFile, AFilesBbsLinkedToAnotherAreasIsAppendedThroughTheLink) {
  board.AddArea("ALL", "OLD.ZIP       an old one\r\n");
  fs::create_symlink(board.Area("ALL") / "FILES.BBS", board.Area("ABC") / "FILES.BBS");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(fs::is_symlink(board.Area("ABC") / "FILES.BBS"));
  EXPECT_EQ(ReadFile(board.Area("ALL") / "FILES.BBS"),
            "OLD.ZIP       an old one\r\n" + FilesBbsLine("FOO.ZIP", "a file"));
}

}  // namespace
}  // namespace korvan::test
