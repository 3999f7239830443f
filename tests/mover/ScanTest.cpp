// The listing scan end to end: which lines become MOVE lines and FILES.BBS lines, the
// spinner, and the failures of step 10200.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/mover/BoardTree.h"
#include "tests/support/StoredAttributes.h"

namespace korvan::test {
namespace {

const std::string kAddress = " at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
const std::string kNothingToDo = "Nothing to do!  Hey Cool, I'm outta here!\r\n";

std::string Spinner(int steps) {
  const char* characters[] = {"|", "/", "-", "\\"};
  std::string output;
  for (int i = 0; i < steps; ++i) output += std::string(characters[i % 4]) + "\r\n";
  return output;
}

std::string Move(std::string_view nameField, std::string_view area) {
  std::string name(nameField);
  name.resize(13, ' ');
  return "MOVE E:\\UPLOAD\\" + name + "          D:\\DOWNLOAD\\" + std::string(area) + "\r\n";
}

// The description as a listing line made by ListingLine carries it: 46 columns.
std::string Padded(std::string_view description) {
  std::string padded(description);
  padded.resize(46, ' ');
  return padded;
}

std::string FilesLine(std::string_view nameField, std::string_view description) {
  std::string line(nameField);
  line.resize(13, ' ');
  return line + " " + std::string(description) + "\r\n";
}

class Scan : public ::testing::Test {
 protected:
  void SetUp() override { Configure(46); }
  void Configure(int descLength) {
    board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n" + std::to_string(descLength) +
                      "\r\n");
  }
  std::string FilesBbs(std::string_view area) const {
    return ReadFile(board.Area(area) / "FILES.BBS");
  }
  std::string Head() const { return kBanner + "\r\n\r\n" + kFoundSettings; }
  BoardTree board;
};

TEST_F(Scan, AWaitingUploadGetsItsMoveLineAndItsFilesBbsLine) {
  board.AddUpload("FOO.ZIP");
  board.AddArea("ABC", "OLD.ZIP       an older file\r\n");
  const std::string description = "A description of exactly forty-six characters.";
  ASSERT_EQ(description.size(), 46u);
  board.WriteListing(ListingLine("FOO.ZIP", description, "ABC") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, Head() + Spinner(1));
  EXPECT_EQ(board.BatchSeen(), "MOVE E:\\UPLOAD\\FOO.ZIP                D:\\DOWNLOAD\\ABC\r\n");
  EXPECT_EQ(FilesBbs("ABC"), "OLD.ZIP       an older file\r\n" + FilesLine("FOO.ZIP", description));
  EXPECT_FALSE(std::filesystem::exists(board.Bbs("TEMP.BAT"))) << "removed after the run";
}

TEST_F(Scan, SkippedLinesAndFilesNotWaitingStillTurnTheSpinner) {
  board.AddUpload("HERE.ZIP");
  board.AddArea("ABC");
  board.WriteListing("A heading that ends in a dot.\r\n" +
                     ListingLine("GONE.ZIP", "not in the upload directory", "ABC") + "\r\n" +
                     "A line ending in a blank after its dot. \r\n" + "\r\n" +
                     ListingLine("HERE.ZIP", "waiting", "ABC") + "\r\n" + "The end.\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.output, Head() + Spinner(6));
  EXPECT_EQ(board.BatchSeen(), Move("HERE.ZIP", "ABC"));
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("HERE.ZIP", Padded("waiting")));
}

TEST_F(Scan, TheDescriptionIsCutByPositionOnly) {
  board.AddUpload("FOO.ZIP");
  board.AddArea("ZIP");
  board.AddArea("ABC");
  board.AddArea("XYZ");
  struct Case {
    const char* what;
    std::string line;
    std::string area;
    std::string filesLine;
  };
  const Case cases[] = {
      // Shorter than the name field: the name is the whole line, the area its end.
      {"a line of 7 characters", "FOO.ZIP", "ZIP", "FOO.ZIP \r\n"},
      {"a line of 24 characters", "FOO.ZIP      junk   ABC", "ABC", "FOO.ZIP       \r\n"},
      {"a line of 40 characters", "FOO.ZIP" + std::string(26, ' ') + "desc" + "XYZ", "XYZ",
       "FOO.ZIP       descXYZ\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(board.Area(c.area) / "FILES.BBS");
    board.WriteListing(c.line + "\r\n");
    board.Run();
    EXPECT_EQ(FilesBbs(c.area), c.filesLine) << c.what;
  }
}

TEST_F(Scan, ADescriptionLengthOfZeroKeepsOnlyTheNameField) {
  Configure(0);
  board.AddUpload("FOO.ZIP");
  board.AddArea("ABC");
  board.WriteListing(ListingLine("FOO.ZIP", "words", "ABC") + "\r\n");
  board.Run();
  EXPECT_EQ(FilesBbs("ABC"), "FOO.ZIP       \r\n");
}

TEST_F(Scan, ANegativeDescriptionLengthFailsAtTheFirstLineThatIsNoDotLine) {
  Configure(-1);
  board.WriteListing("only.\r\ndots.\r\n");
  EXPECT_EQ(board.Run().exitCode, 0) << "a listing of dot lines ends normally";
  board.WriteListing("skipped.\r\nx\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_TRUE(std::regex_search(
      result.output,
      std::regex("\\|\r\n/\r\n\r\nIllegal function call in line 10200 of module KORVAN  " +
                 kAddress + "$")))
      << result.output;
}

TEST_F(Scan, TheSameFileListedTwiceIsHandledTwice) {
  board.AddUpload("FOO.ZIP");
  board.AddArea("ABC");
  const std::string line = ListingLine("FOO.ZIP", "twice", "ABC") + "\r\n";
  board.WriteListing(line + line);
  board.Run();
  EXPECT_EQ(board.BatchSeen(), Move("FOO.ZIP", "ABC") + Move("FOO.ZIP", "ABC"));
  EXPECT_EQ(FilesBbs("ABC"),
            FilesLine("FOO.ZIP", Padded("twice")) + FilesLine("FOO.ZIP", Padded("twice")));
}

TEST_F(Scan, AMissingAreaEndsTheRunAndKeepsWhatWasWritten) {
  board.AddUpload("ONE.ZIP");
  board.AddUpload("TWO.ZIP");
  board.AddArea("ABC");
  board.WriteListing(ListingLine("ONE.ZIP", "first", "ABC") + "\r\n" +
                     ListingLine("TWO.ZIP", "second", "NOP") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 76);
  EXPECT_TRUE(std::regex_search(
      result.output, std::regex("\r\nPath not found in line 10200 of module KORVAN  " + kAddress)))
      << result.output;
  EXPECT_EQ(board.BatchSeen(), std::nullopt) << "the batch file is not run";
  EXPECT_EQ(ReadFile(board.Bbs("TEMP.BAT")), Move("ONE.ZIP", "ABC") + Move("TWO.ZIP", "NOP"));
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("ONE.ZIP", Padded("first")));

  // The next run removes that batch file unrun and handles the entries again.
  board.AddArea("NOP");
  EXPECT_EQ(board.Run().exitCode, 0);
  EXPECT_EQ(board.BatchSeen(), Move("ONE.ZIP", "ABC") + Move("TWO.ZIP", "NOP"));
  EXPECT_EQ(FilesBbs("ABC"),
            FilesLine("ONE.ZIP", Padded("first")) + FilesLine("ONE.ZIP", Padded("first")));
}

TEST_F(Scan, OnlyNormalFilesCountAsWaiting) {
  namespace fs = std::filesystem;
  board.AddArea("ABC");
  board.AddUpload("READONLY.ZIP");
  fs::permissions(board.Upload("READONLY.ZIP"), fs::perms::owner_write, fs::perm_options::remove);
  // Hidden and system as Samba stores them for its clients, in both of its forms.
  board.AddUpload("HIDDEN.ZIP");
  test::MarkWithSetfattr(board.Upload("HIDDEN.ZIP"), "\"0x2\"");
  board.AddUpload("SYSTEM.ZIP");
  test::StoreSambaAttributes(board.Upload("SYSTEM.ZIP"), test::kStoredSystem);
  // Execute bits say nothing: an upload unpacked or copied with mode 0755 is filed.
  board.AddUpload("RUNNABLE.ZIP");
  fs::permissions(board.Upload("RUNNABLE.ZIP"), fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
  fs::create_directories(board.Upload("ADIR.ZIP"));
  board.WriteListing(ListingLine("HIDDEN.ZIP", "h", "ABC") + "\r\n" +
                     ListingLine("SYSTEM.ZIP", "s", "ABC") + "\r\n" +
                     ListingLine("ADIR.ZIP", "d", "ABC") + "\r\n" +
                     ListingLine("READONLY.ZIP", "r", "ABC") + "\r\n" +
                     ListingLine("RUNNABLE.ZIP", "x", "ABC") + "\r\n");
  EXPECT_EQ(board.Run().exitCode, 0);
  EXPECT_EQ(board.BatchSeen(), Move("READONLY.ZIP", "ABC") + Move("RUNNABLE.ZIP", "ABC"));
  EXPECT_TRUE(fs::exists(board.Upload("HIDDEN.ZIP")));
  EXPECT_TRUE(fs::exists(board.Upload("SYSTEM.ZIP")));
}

TEST_F(Scan, NamesAreFoundWithoutRegardToCaseAndKeepTheListingsSpelling) {
  board.AddArea("ABC");
  board.AddUpload("Mixed.Zip");
  board.AddUpload("UPPER.ZIP");
  board.WriteListing(ListingLine("MIXED.ZIP", "m", "ABC") + "\r\n" +
                     ListingLine("upper.zip", "u", "ABC") + "\r\n");
  board.Run();
  EXPECT_EQ(board.BatchSeen(), Move("MIXED.ZIP", "ABC") + Move("upper.zip", "ABC"));
}

TEST_F(Scan, AnEndOfFileByteEndsTheListingAndALineFeedAloneEndsNoLine) {
  board.AddArea("ABC");
  board.AddUpload("ONE.ZIP");
  board.AddUpload("TWO.ZIP");
  board.WriteListing(ListingLine("ONE.ZIP", "one", "ABC") + "\r\n\x1a" +
                     ListingLine("TWO.ZIP", "two", "ABC") + "\r\n");
  EXPECT_EQ(board.Run().output, Head() + Spinner(1));
  EXPECT_EQ(board.BatchSeen(), Move("ONE.ZIP", "ABC"));

  // Two lines joined by a line feed are one line: its name is the first one's.
  std::filesystem::remove(board.dir / "seen.bat");
  board.WriteListing(ListingLine("TWO.ZIP", "two", "XYZ") + "\n" +
                     ListingLine("ONE.ZIP", "one", "ABC") + "\r\n");
  EXPECT_EQ(board.Run().output, Head() + Spinner(1));
  EXPECT_EQ(board.BatchSeen(), Move("TWO.ZIP", "ABC"));
}

TEST_F(Scan, AnEmptyListingLeavesAnEmptyBatchFile) {
  board.WriteListing("");
  const RunResult result = board.Run();
  EXPECT_EQ(result.output, Head() + kNothingToDo);
  EXPECT_EQ(ReadFile(board.Bbs("TEMP.BAT")), "");
  EXPECT_TRUE(std::filesystem::exists(board.Bbs("TEMP.BAT")));
}

TEST_F(Scan, AMissingListingFailsWith53) {
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 53);
  EXPECT_TRUE(std::regex_match(
      result.output, std::regex(RegexLiteral(Head()) +
                                "\r\nFile not found in line 10200 of module KORVAN  " + kAddress)))
      << result.output;
}

TEST_F(Scan, EntriesThatReachOutsideTheirTreesArePassedOver) {
  board.AddArea("ABC");
  board.AddUpload("GOOD.ZIP");
  board.AddUpload("A.ZIP");
  board.AddUpload("B.ZIP");
  std::filesystem::create_directories(board.dir / "e/OTHER");
  WriteFile(board.dir / "e/OTHER/X.ZIP", "elsewhere\n");
  struct Case {
    const char* what;
    std::string name;
    std::string area;
  };
  const Case cases[] = {
      {"a pattern with *", "*.ZIP", "ABC"},
      {"a pattern with ?", "?.ZIP", "ABC"},
      {"a backslash in the name", "..\\OTHER\\X.ZIP", "ABC"},
      {"a slash in the name", "../OTHER/X", "ABC"},
      {"a drive in the name", "E:A.ZIP", "ABC"},
      {"a backslash in the area", "A.ZIP", "\\AB"},
      {"a slash in the area", "A.ZIP", "A/B"},
      {"a colon in the area", "A.ZIP", "C:X"},
      {"a control byte in the area", "A.ZIP", "AB\t"},
      {"a blank inside the name", "A .ZIP", "ABC"},
      {"a blank in the area", "A.ZIP", "AB "},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(board.dir / "seen.bat");
    board.WriteListing(ListingLine(c.name, "unsafe", c.area) + "\r\n" +
                       ListingLine("GOOD.ZIP", "ordinary", "ABC") + "\r\n");
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 0) << c.what;
    EXPECT_EQ(board.BatchSeen(), Move("GOOD.ZIP", "ABC")) << c.what;
  }
  EXPECT_EQ(FilesBbs("ABC"), [&] {
    std::string all;
    for (std::size_t i = 0; i < std::size(cases); ++i)
      all += FilesLine("GOOD.ZIP", Padded("ordinary"));
    return all;
  }());
}

}  // namespace
}  // namespace korvan::test
