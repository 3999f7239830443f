// Retries heal: whatever kept an upload from moving (a failure report half-way through
// the scan, an upload still being written, a name its area holds already in another
// case, a move stopped after the file reached its area), the later runs, with the real
// interpreter, file what was left and never list a file twice in its FILES.BBS.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/mover/BoardTree.h"
#include "tests/support/HeldLock.h"
#include "tests/support/Volume.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

std::string FilesLine(std::string_view name, std::string_view description) {
  std::string line(name);
  line.resize(13, ' ');
  std::string padded(description);
  padded.resize(46, ' ');
  return line + " " + padded + "\r\n";
}

class Retry : public ::testing::Test {
 protected:
  void SetUp() override {
    board.environment.erase("COMSPEC");  // korvan's own interpreter, which moves
    board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  }
  std::string FilesBbs(std::string_view area) const {
    return ReadFile(board.Area(area) / "FILES.BBS");
  }
  BoardTree board;
};

TEST_F(Retry, AFailureHalfWayThroughTheScanHealsOnceItsCauseIsMended) {
  board.AddArea("ABC");
  board.AddUpload("ONE.ZIP", "one");
  board.AddUpload("TWO.ZIP", "two");
  board.AddUpload("SIX.ZIP", "six");
  board.WriteListing(ListingLine("ONE.ZIP", "first", "ABC") + "\r\n" +
                     ListingLine("TWO.ZIP", "second", "NOP") + "\r\n" +
                     ListingLine("SIX.ZIP", "third", "ABC") + "\r\n");
  for (int run = 0; run < 3; ++run) EXPECT_EQ(board.Run().exitCode, 76) << "run " << run;
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("ONE.ZIP", "first"));

  board.AddArea("NOP");
  for (int run = 0; run < 2; ++run) EXPECT_EQ(board.Run().exitCode, 0) << "run " << run;
  EXPECT_EQ(ReadFile(board.Area("ABC") / "ONE.ZIP"), "one");
  EXPECT_EQ(ReadFile(board.Area("NOP") / "TWO.ZIP"), "two");
  EXPECT_EQ(ReadFile(board.Area("ABC") / "SIX.ZIP"), "six");
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("ONE.ZIP", "first") + FilesLine("SIX.ZIP", "third"));
  EXPECT_EQ(FilesBbs("NOP"), FilesLine("TWO.ZIP", "second"));
}

// An upload still being written (its writer holds an exclusive lock) is listed by the
// scan, but the interpreter leaves it: the run says so and exits with 2. The run after
// the writer is done moves it and adds no second line.
TEST_F(Retry, AnUploadHeldLockedIsFiledOnceByARunAfterItsWriterIsDone) {
  board.AddArea("ABC");
  board.AddUpload("BUSY.ZIP", "being written");
  board.WriteListing(ListingLine("BUSY.ZIP", "busy", "ABC") + "\r\n");
  {
    const HeldLock writer(board.Upload("BUSY.ZIP"));
    for (int run = 0; run < 2; ++run) {
      const RunResult result = board.Run();
      EXPECT_EQ(result.exitCode, 2) << "run " << run;
      EXPECT_NE(result.output.find("[Sharing violation]"), std::string::npos) << result.output;
      EXPECT_NE(result.errors.find("stay in E:\\UPLOAD"), std::string::npos) << result.errors;
    }
  }
  EXPECT_EQ(board.Run().exitCode, 0);
  EXPECT_FALSE(fs::exists(board.Upload("BUSY.ZIP")));
  EXPECT_EQ(ReadFile(board.Area("ABC") / "BUSY.ZIP"), "being written");
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("BUSY.ZIP", "busy"));
}

// The area holds CAF\x90.ZIP; the upload is CAF\x82.ZIP: one name on FAT, exFAT and
// NTFS. Every run passes it over and tells it; none adds a line.
TEST_F(Retry, ANameTheAreaHoldsInTheOtherCaseOfTheCodePageGetsNoLineHoweverOftenItRuns) {
  board.AddArea("ABC");
  board.AddUpload("CAF\xC3\xA9.ZIP", "a new one");
  board.WriteFile("d/DOWNLOAD/ABC/CAF\xC3\x89.ZIP", "an old one");
  board.WriteListing(ListingLine("CAF\x82.ZIP", "new", "ABC") + "\r\n");
  for (int run = 0; run < 3; ++run) {
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 2) << "run " << run;
    EXPECT_EQ(result.errors,
              "korvan: CAF\\x82.ZIP is already in D:\\DOWNLOAD\\ABC; it stays in E:\\UPLOAD\n"
              "korvan: 0 filed, 1 passed over, 0 stays waiting\n");
  }
  EXPECT_FALSE(fs::exists(board.Area("ABC") / "FILES.BBS"));
  EXPECT_EQ(ReadFile(board.Upload("CAF\xC3\xA9.ZIP")), "a new one");
  EXPECT_EQ(ReadFile(board.Area("ABC") / "CAF\xC3\x89.ZIP"), "an old one");
}

// What a kill leaves between the file's arrival in its area and the removal of its
// upload: the same file under a second name (a link then an unlink), or a whole copy.
// The next run finishes the move, and the FILES.BBS line the killed run wrote stays the
// only one.
TEST_F(Retry, AMoveStoppedBeforeItsUploadWentIsFinishedByTheNextRun) {
  board.AddArea("ABC", FilesLine("LINKED.ZIP", "l") + FilesLine("COPIED.ZIP", "c"));
  board.AddUpload("LINKED.ZIP", "one file, two names");
  board.AddUpload("COPIED.ZIP", "a whole copy");
  board.AddUpload("NEWER.ZIP", "not the same bytes");
  fs::create_hard_link(board.Upload("LINKED.ZIP"), board.Area("ABC") / "LINKED.ZIP");
  board.WriteFile("d/DOWNLOAD/ABC/COPIED.ZIP", "a whole copy");
  board.WriteFile("d/DOWNLOAD/ABC/NEWER.ZIP", "not the same bytez");
  board.WriteListing(ListingLine("LINKED.ZIP", "l", "ABC") + "\r\n" +
                     ListingLine("COPIED.ZIP", "c", "ABC") + "\r\n" +
                     ListingLine("NEWER.ZIP", "n", "ABC") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find("LINKED.ZIP [ok]"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("COPIED.ZIP [ok]"), std::string::npos) << result.output;
  EXPECT_EQ(result.errors,
            "korvan: NEWER.ZIP is already in D:\\DOWNLOAD\\ABC; it stays in E:\\UPLOAD\n"
            "korvan: 2 filed, 1 passed over, 0 stays waiting\n");
  EXPECT_FALSE(fs::exists(board.Upload("LINKED.ZIP")));
  EXPECT_FALSE(fs::exists(board.Upload("COPIED.ZIP")));
  EXPECT_EQ(ReadFile(board.Area("ABC") / "LINKED.ZIP"), "one file, two names");
  EXPECT_EQ(ReadFile(board.Area("ABC") / "COPIED.ZIP"), "a whole copy");
  EXPECT_EQ(ReadFile(board.Upload("NEWER.ZIP")), "not the same bytes");
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("LINKED.ZIP", "l") + FilesLine("COPIED.ZIP", "c"));
}

// NTFS takes no name that is not UTF-8. An upload whose host name is the Latin-1 byte
// E9h (to DOS the byte itself, Greek capital theta) is moved under the UTF-8 spelling of
// its DOS name, at the first run; a second run adds nothing.
TEST_F(Retry, AnUploadWhoseHostNameIsNotUtf8ReachesAnNtfsAreaAtTheFirstRun) {
  const fs::path at = board.dir / "ntfs";
  fs::create_directories(at);
  Volume volume(VolumeKind::kNtfs, at);
  if (!volume.skipReason().empty()) GTEST_SKIP() << volume.skipReason();
  ASSERT_TRUE(volume.mounted()) << volume.failure();
  board.environment["KORVAN_DRIVE_D"] = at.string();
  fs::create_directories(at / "DOWNLOAD/ABC");
  board.AddUpload("CAF\xE9.ZIP", "latin-1");
  board.WriteListing(ListingLine("CAF\xE9.ZIP", "theta", "ABC") + "\r\n");
  for (int run = 0; run < 2; ++run) {
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 0) << "run " << run << "\n" << result.output << result.errors;
  }
  EXPECT_FALSE(fs::exists(board.Upload("CAF\xE9.ZIP")));
  EXPECT_EQ(ReadFile(at / "DOWNLOAD/ABC/CAF\xCE\x98.ZIP"), "latin-1");
  EXPECT_EQ(ReadFile(at / "DOWNLOAD/ABC/FILES.BBS"), FilesLine("CAF\xE9.ZIP", "theta"));
}

}  // namespace
}  // namespace korvan::test
