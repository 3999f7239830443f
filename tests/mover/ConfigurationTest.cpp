// korvan's configuration end to end: the two roads, the name from the command line,
// the items of the file and their failures, with standard output redirected.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/mover/BoardTree.h"
#include "tests/support/StoredAttributes.h"

namespace korvan::test {
namespace {

const std::string kUsualConfig = "FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n";
const std::string kNothingToDo = "Nothing to do!  Hey Cool, I'm outta here!\r\n";
// A pattern, not literal text: the address digits are left open, and it must not go through
// RegexLiteral.
const std::string kAddress = " at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

class Configuration : public ::testing::Test {
 protected:
  // The empty listing lets a run with good settings get as far as "Nothing to do!" and exit 0.
  void SetUp() override { board.WriteListing(""); }
  BoardTree board;
};

TEST_F(Configuration, AMissingFileIsReportedAndTheDefaultsAreUsed) {
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, kBanner + "\r\n\r\n" + kDefaultSettings + kNothingToDo);
  const std::string firstSettingsLine =
      "Config File in use:.........................................Hard Coded Defaults!";
  // The 60 columns of label and dots plus the 20 of the value fill an 80-column row exactly, yet
  // the redirected output has just one CR LF after it.
  EXPECT_EQ(firstSettingsLine.size(), 80u);
}

TEST_F(Configuration, TheFileFoundGivesTheFourSettings) {
  board.WriteConfig(kUsualConfig);
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, kBanner + "\r\n\r\n" + kFoundSettings + kNothingToDo);
}

TEST_F(Configuration, TheCommandTailIsOneUpperCasedName) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  // None of these files exists, so the report echoes the name as korvan took it: arguments joined
  // by one blank, leading blanks dropped, trailing ones kept.
  const Case cases[] = {
      {{"other.cfg"}, "OTHER.CFG"},
      {{"two", "words"}, "TWO WORDS"},
      {{"  lead.cfg  "}, "LEAD.CFG  "},
  };
  for (const Case& c : cases) {
    const RunResult result = board.Run(c.args);
    EXPECT_NE(result.output.find("You Specified " + c.shown + " and it just isn't there.\r\n"),
              std::string::npos)
        << result.output;
  }
  const RunResult blanks = board.Run({"   "});
  EXPECT_NE(blanks.output.find("You Specified KORVAN.CFG and"), std::string::npos)
      << "a tail of blanks is no name";

  // The host file has a name in small letters, so this also shows that the upper-cased name still
  // finds it.
  board.WriteFile("bbs/my.cfg", kUsualConfig);
  const RunResult found = board.Run({"my.cfg"});
  EXPECT_NE(found.output.find("Config File in use:........................................."
                              "MY.CFG\r\n"),
            std::string::npos)
      << found.output;
}

TEST_F(Configuration, ItemsMaySitOnOneLineQuotedAndInSmallLetters) {
  // Commas part the items as line ends do, blanks around them fall away, and the text after 46 is
  // ignored; the output must equal that of the usual file.
  board.WriteConfig("\"fms.dir\" , e:\\upload,  D:\\DOWNLOAD ,46 and more\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.output, kBanner + "\r\n\r\n" + kFoundSettings + kNothingToDo);
}

TEST_F(Configuration, TheDescriptionLengthIsRoundedAndShownWithItsSign) {
  struct Case {
    const char* item;
    const char* shown;
  };
  // Halves go to the even neighbour, so 46.5 gives 46 and 47.5 gives 48. Text without a number
  // counts as 0, &H2E is 2 * 16 + 14 = 46, and a blank stands where a minus sign would.
  const Case cases[] = {{"46.5", " 46"}, {"47.5", " 48"}, {"words", " 0"}, {"0", " 0"},
                        {"-3", "-3"},    {"&H2E", " 46"}, {"46%", " 46"}};
  for (const Case& c : cases) {
    board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n" + std::string(c.item) + "\r\n");
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 0) << c.item;
    EXPECT_NE(result.output.find("Description Length is......................................." +
                                 std::string(c.shown) + "\r\n"),
              std::string::npos)
        << c.item << ": " << result.output;
  }
}

TEST_F(Configuration, AFileThatCannotGiveFourItemsFailsInStep10010) {
  struct Case {
    const char* what;
    std::string bytes;
    int number;
    std::string message;
  };
  // LF alone does not part the items, so that file runs out early like the short ones. 32768 is
  // one more than a signed 16-bit integer holds. The % mark is refused after 46.0, though 46%
  // passes in the test above.
  const Case cases[] = {
      {"three items", "FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n", 62, "Input past end of file"},
      {"lines ended by LF alone", "FMS.DIR\nE:\\UPLOAD\nD:\\DOWNLOAD\n46\n", 62,
       "Input past end of file"},
      {"an empty file", "", 62, "Input past end of file"},
      {"a length too large", "A\r\nB\r\nC\r\n32768\r\n", 6, "Overflow"},
      {"a mark that does not fit", "A\r\nB\r\nC\r\n46.0%\r\n", 13, "Type mismatch"},
  };
  for (const Case& c : cases) {
    board.WriteConfig(c.bytes);
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, c.number) << c.what;
    // The match covers the whole output, so no settings line may come before the error: the
    // settings are shown only once all four items are read. The exit status is the error number
    // itself.
    EXPECT_TRUE(std::regex_match(result.output,
                                 std::regex(RegexLiteral(kBanner) + "\r\n\r\n\r\n" + c.message +
                                            " in line 10010 of module KORVAN  " + kAddress)))
        << c.what << ": " << result.output;
  }
}

TEST_F(Configuration, AHiddenOrSystemFileCountsAsMissing) {
  board.WriteConfig(kUsualConfig);
  // Each bit is tried alone, since either one must be enough to hide the file.
  for (const std::uint8_t bits : {kStoredHidden, kStoredSystem}) {
    StoreSambaAttributes(board.Bbs("KORVAN.CFG"), bits);
    EXPECT_NE(board.Run().output.find("Config file not found!"), std::string::npos);
  }
  // Clearing the attributes on the same file brings it back, which shows that they alone had
  // hidden it.
  StoreSambaAttributes(board.Bbs("KORVAN.CFG"), 0);
  // Mode bits say nothing of hidden or system (an exFAT or NTFS mount shows 0777).
  std::filesystem::permissions(board.Bbs("KORVAN.CFG"), std::filesystem::perms::all);
  EXPECT_EQ(board.Run().output.find("Config file not found!"), std::string::npos);
}

TEST_F(Configuration, AWildcardNameIsFoundByTheProbeButRefusedByTheOpen) {
  board.WriteConfig(kUsualConfig);
  // The pattern matches KORVAN.CFG, so the probe succeeds and the defaults are not used; the open
  // then takes the name as it stands and fails with 64. Had the probe failed, the run would have
  // ended with 0 as in the missing-file test.
  const RunResult result = board.Run({"korvan.c?g"});
  EXPECT_EQ(result.exitCode, 64);
  EXPECT_NE(result.output.find("Bad file name in line 10010"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace korvan::test
