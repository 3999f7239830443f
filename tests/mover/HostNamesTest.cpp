// The whole job, korvan and korvan-command, on host files as a Linux mount of a DOS or
// Windows volume shows them: modes made up by the mount, DOS attributes kept as Samba
// keeps them, names in UTF-8, and names in more than one case.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/mover/BoardTree.h"
#include "tests/support/StoredAttributes.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsualConfig = "FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n";

class HostNames : public ::testing::Test {
 protected:
  void SetUp() override {
    board.environment.erase("COMSPEC");  // the bundled interpreter carries out the moves
    board.WriteConfig(kUsualConfig);
    board.AddArea("ABC");
  }
  std::string FilesBbs(std::string_view area) const {
    return ReadFile(board.Area(area) / "FILES.BBS");
  }
  static std::string FilesLine(std::string_view name, std::string_view description) {
    std::string field(name);
    field.resize(13, ' ');
    std::string text(description);
    text.resize(46, ' ');
    return field + " " + text + "\r\n";
  }
  RunResult Command(const std::vector<std::string>& args) const {
    RunOptions options;
    options.workingDirectory = board.Bbs();
    options.environment = board.environment;
    return RunProgram(BuiltProgram("korvan-command"), args, options);
  }
  BoardTree board;
};

TEST_F(HostNames, ModeBitsSayNothingAndStoredAttributesHideAnUpload) {
  board.AddUpload("COPIED.ZIP", "copied");
  fs::permissions(board.Upload("COPIED.ZIP"), fs::perms::all);  // as exFAT and NTFS show it
  board.AddUpload("SECRET.ZIP", "secret");
  MarkWithSetfattr(board.Upload("SECRET.ZIP"), "\"0x2\"");
  board.AddUpload("SYSTEM.ZIP", "system");
  StoreSambaAttributes(board.Upload("SYSTEM.ZIP"), kStoredSystem);
  board.WriteListing(ListingLine("COPIED.ZIP", "copied", "ABC") + "\r\n" +
                     ListingLine("SECRET.ZIP", "secret", "ABC") + "\r\n" +
                     ListingLine("SYSTEM.ZIP", "system", "ABC") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(ReadFile(board.Area("ABC") / "COPIED.ZIP"), "copied");
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("COPIED.ZIP", "copied"));
  EXPECT_EQ(ReadFile(board.Upload("SECRET.ZIP")), "secret");
  EXPECT_EQ(ReadFile(board.Upload("SYSTEM.ZIP")), "system");
  EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT")));
}

TEST_F(HostNames, AConfigurationWithModeBitsOfAFatMountIsRead) {
  fs::permissions(board.Bbs("KORVAN.CFG"), fs::perms::all);
  board.WriteListing("");
  EXPECT_EQ(board.Run().output.find("Config file not found!"), std::string::npos);
}

TEST_F(HostNames, AUtf8HostNameIsFoundForItsCodePage437Spelling) {
  board.AddUpload("CAF\xC3\x89.ZIP", "cafe");  // CAFÉ.ZIP, as Linux names it on a FAT volume
  board.AddUpload("RAW\x90.ZIP", "raw");       // not UTF-8: taken byte for byte
  board.WriteListing(ListingLine("CAF\x90.ZIP", "a cafe", "ABC") + "\r\n" +
                     ListingLine("raw\x90.zip", "raw bytes", "ABC") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(ReadFile(board.Area("ABC") / "CAF\xC3\x89.ZIP"), "cafe");
  // A moved name with bytes 80h-FFh is spelled in UTF-8, whatever the upload's spelling.
  EXPECT_EQ(ReadFile(board.Area("ABC") / "RAW\xC3\x89.ZIP"), "raw");
  EXPECT_EQ(FilesBbs("ABC"),
            FilesLine("CAF\x90.ZIP", "a cafe") + FilesLine("raw\x90.zip", "raw bytes"));
  EXPECT_FALSE(fs::exists(board.Upload("CAF\xC3\x89.ZIP")));
  EXPECT_FALSE(fs::exists(board.Upload("RAW\x90.ZIP")));
}

TEST_F(HostNames, KorvanCommandSeesNamesInCodePage437AndCreatesThemInUtf8) {
  board.AddUpload("CAF\xC3\x89.ZIP", "cafe");
  board.AddUpload(
      "\xC5\x81"
      "OD.ZIP",
      "lodz");  // ŁOD.ZIP: code page 437 has no Ł
  board.AddUpload("RAW\x90.ZIP", "raw");
  board.AddUpload("NEW.ZIP", "new");
  const RunResult pattern = Command({"/C", "MOVE", "E:\\UPLOAD\\*.ZIP", "D:\\DOWNLOAD\\ABC"});
  EXPECT_EQ(pattern.exitCode, 0) << pattern.output;
  EXPECT_EQ(pattern.output,
            "E:\\UPLOAD\\CAF\x90.ZIP => D:\\DOWNLOAD\\ABC\\CAF\x90.ZIP [ok]\r\n"
            "E:\\UPLOAD\\NEW.ZIP => D:\\DOWNLOAD\\ABC\\NEW.ZIP [ok]\r\n"
            "E:\\UPLOAD\\RAW\x90.ZIP => D:\\DOWNLOAD\\ABC\\RAW\x90.ZIP [ok]\r\n");
  EXPECT_TRUE(
      fs::exists(board.Upload("\xC5\x81"
                              "OD.ZIP")))
      << "an invisible name is not moved";
  EXPECT_TRUE(fs::exists(board.Area("ABC") / "CAF\xC3\x89.ZIP"));
  EXPECT_TRUE(fs::exists(board.Area("ABC") / "RAW\xC3\x89.ZIP"));

  const RunResult renamed =
      Command({"/C", "MOVE", "D:\\DOWNLOAD\\ABC\\NEW.ZIP", "D:\\DOWNLOAD\\ABC\\N\x90W.ZIP"});
  EXPECT_EQ(renamed.exitCode, 0) << renamed.output;
  EXPECT_EQ(ReadFile(board.Area("ABC") / "N\xC3\x89W.ZIP"), "new");
  // The same DOS name in another host spelling is never replaced.
  board.AddUpload("N\x90W.ZIP", "other");
  const RunResult taken = Command({"/C", "MOVE", "E:\\UPLOAD\\N\x90W.ZIP", "D:\\DOWNLOAD\\ABC"});
  EXPECT_EQ(taken.exitCode, 1) << taken.output;
  EXPECT_EQ(ReadFile(board.Upload("N\x90W.ZIP")), "other");
  EXPECT_EQ(ReadFile(board.Area("ABC") / "N\xC3\x89W.ZIP"), "new");
}

TEST_F(HostNames, TrailingBlanksAndALoneDotDoNotCountInANameGiven) {
  board.WriteFile("bbs/KV", "FMS.\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  board.WriteFile("bbs/FMS", ListingLine("FOO.ZIP", "foo", "ABC") + "\r\n");
  board.AddUpload("FOO.ZIP", "foo");
  const RunResult result = board.Run({"kv  "});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Config File in use:.........................................KV  "),
            std::string::npos)
      << result.output;
  EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), "foo");
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("FOO.ZIP", "foo"));
}

TEST_F(HostNames, TheCurrentDirectoryIsInCapitalsSoAListingThatIsAnAreasFilesBbsIsOpenAlready) {
  // The board's host folder is in small letters (C:\\bbs on the host); the download base
  // is given in capitals, as the configuration always is, and the listing relative to the
  // current directory: both name the same FILES.BBS.
  board.environment["KORVAN_DRIVE_C"] = board.dir.path().string();
  fs::create_directories(board.Bbs("dl/abc"));
  board.WriteFile("bbs/dl/abc/FILES.BBS", ListingLine("FOO.ZIP", "foo", "ABC") + "\r\n");
  board.WriteConfig("DL\\ABC\\FILES.BBS\r\nE:\\UPLOAD\r\nC:\\BBS\\DL\r\n46\r\n");
  board.AddUpload("FOO.ZIP", "foo");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 55) << result.output;
  EXPECT_NE(result.output.find("File already open in line 10200"), std::string::npos)
      << result.output;
  EXPECT_EQ(ReadFile(board.Bbs("dl/abc/FILES.BBS")), ListingLine("FOO.ZIP", "foo", "ABC") + "\r\n");
  EXPECT_EQ(ReadFile(board.Upload("FOO.ZIP")), "foo");
}

TEST_F(HostNames, ACurrentDirectoryDosCannotNameEndsTheStartUp) {
  // "a\b" is one host directory; DOS would take it for two. Its neighbour a/b must not
  // be where the run works.
  fs::create_directories(board.dir / "a/b");
  board.WriteFile("a/b/TEMP.BAT", "keep");
  for (const char* name : {"a\\b", "my board",
                           "\xC5\x81"
                           "ODZ"}) {
    fs::create_directories(board.dir / name);
    RunOptions options;
    options.workingDirectory = board.dir / name;
    options.environment = board.environment;
    const RunResult korvan = RunProgram(BuiltProgram("korvan"), {}, options);
    EXPECT_EQ(korvan.exitCode, 1) << name;
    EXPECT_EQ(korvan.output, "\r\nCurrent directory has no DOS name\r\n") << name;
    const RunResult command = RunProgram(BuiltProgram("korvan-command"), {"/C", "ECHO x"}, options);
    EXPECT_EQ(command.exitCode, 1) << name;
    EXPECT_EQ(command.output, "Current directory has no DOS name\r\n") << name;
  }
  EXPECT_EQ(ReadFile(board.dir / "a/b/TEMP.BAT"), "keep");
}

TEST_F(HostNames, EverySpellingOfTheBatchFileIsDeletedFirst) {
  board.AddUpload("FOO.ZIP", "foo");
  board.AddUpload("PRIVATE.ZIP", "private");
  board.WriteListing(ListingLine("FOO.ZIP", "foo", "ABC") + "\r\n");
  board.WriteFile("bbs/TEMP.BAT", "REM old\r\n");
  board.WriteFile("bbs/temp.bat", "MOVE E:\\UPLOAD\\PRIVATE.ZIP D:\\DOWNLOAD\\ABC\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(ReadFile(board.Upload("PRIVATE.ZIP")), "private");
  EXPECT_FALSE(fs::exists(board.Area("ABC") / "PRIVATE.ZIP"));
  EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), "foo");
  EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT")));
  EXPECT_FALSE(fs::exists(board.Bbs("temp.bat")));
}

TEST_F(HostNames, TheUploadGoesToTheAreaWhoseFilesBbsWasAppended) {
  board.AddArea("abc");
  board.AddUpload("FOO.ZIP", "foo");
  board.WriteListing(ListingLine("FOO.ZIP", "foo", "abc") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("FOO.ZIP", "foo"));
  EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), "foo");
  EXPECT_FALSE(fs::exists(board.Area("abc") / "FILES.BBS"));
  EXPECT_FALSE(fs::exists(board.Area("abc") / "FOO.ZIP"));
}

}  // namespace
}  // namespace korvan::test
