// The listing scan end to end: which lines become MOVE lines and FILES.BBS lines, the
// spinner, and the failures of step 10200.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "tests/mover/BoardTree.h"
#include "tests/support/HeldLock.h"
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
  // One run of a board whose area ABC holds the FILES.BBS given and whose one waiting
  // upload, name, the listing files there with the description "new"; the run's exit
  // status is checked, labelled by the FILES.BBS, and the FILES.BBS after it answered.
  std::string FilesBbsAfterOneRun(const std::string& filesBbs, std::string_view name) {
    std::filesystem::remove_all(board.Area("ABC"));
    board.AddArea("ABC", filesBbs);
    board.AddUpload(name);
    board.WriteListing(ListingLine(name, "new", "ABC") + "\r\n");
    board.RecordAndMove();
    EXPECT_EQ(board.Run().exitCode, 0) << filesBbs;
    return FilesBbs("ABC");
  }
  BoardTree board;
};

TEST_F(Scan, AWaitingUploadGetsItsMoveLineAndItsFilesBbsLine) {
  board.AddUpload("FOO.ZIP");
  board.AddArea("ABC", "OLD.ZIP       an older file\r\n");
  const std::string description = "A description of exactly forty-six characters.";
  ASSERT_EQ(description.size(), 46u);
  board.WriteListing(ListingLine("FOO.ZIP", description, "ABC") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.output, Head() + Spinner(1));
  EXPECT_EQ(board.BatchSeen(), "MOVE E:\\UPLOAD\\FOO.ZIP                D:\\DOWNLOAD\\ABC\r\n");
  // The interpreter that only looked at the batch moved nothing: the run says so.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors,
            "korvan: FOO.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\ABC did not happen\n"
            "korvan: 0 filed, 0 passed over, 1 stays waiting\n");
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

// Nothing moves before the batch runs, so every line naming an upload finds it waiting.
// Only the first plans its move: a later one into the same area would fail in the batch,
// and one into another area would list the upload there for good.
TEST_F(Scan, AnUploadListedTwiceIsPlannedByItsFirstLineAlone) {
  struct Case {
    const char* what;
    std::string secondName;
    std::string secondArea;
  };
  const Case cases[] = {
      {"into the same area, spelled otherwise", "foo.zip", "abc"},
      {"into another area", "FOO.ZIP", "XYZ"},
      {"into another area, with a dot after its name", "FOO.ZIP.", "XYZ"},
  };
  board.environment.erase("COMSPEC");  // korvan's own interpreter
  for (const Case& c : cases) {
    std::filesystem::remove_all(board.Area("ABC"));
    std::filesystem::remove_all(board.Area("XYZ"));
    board.AddArea("ABC");
    board.AddArea("XYZ");
    board.AddUpload("FOO.ZIP");
    board.WriteListing(ListingLine("BAR.ZIP", "not waiting", "XYZ") + "\r\n" +
                       ListingLine("FOO.ZIP", "twice", "ABC") + "\r\n" +
                       ListingLine(c.secondName, "again", c.secondArea) + "\r\n");
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 2) << c.what;
    EXPECT_EQ(result.errors, "korvan: line 3 of FMS.DIR is passed over: " + c.secondName +
                                 " is moved to D:\\DOWNLOAD\\ABC by line 2\n"
                                 "korvan: 1 filed, 1 passed over, 0 stays waiting\n")
        << c.what;
    EXPECT_EQ(FilesBbs("ABC"), FilesLine("FOO.ZIP", Padded("twice"))) << c.what;
    EXPECT_FALSE(std::filesystem::exists(board.Area("XYZ") / "FILES.BBS")) << c.what;
    EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), "upload\n") << c.what;
  }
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

  // Every run while the area is missing ends the same way, and lists ONE.ZIP no twice.
  for (int again = 0; again < 2; ++again) EXPECT_EQ(board.Run().exitCode, 76);
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("ONE.ZIP", Padded("first")));

  // The run after the mend removes that batch file unrun and handles the entries again,
  // adding only the line that was never written.
  board.AddArea("NOP");
  EXPECT_EQ(board.Run().exitCode, 2) << "the interpreter that looks at the batch moves nothing";
  EXPECT_EQ(board.BatchSeen(), Move("ONE.ZIP", "ABC") + Move("TWO.ZIP", "NOP"));
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("ONE.ZIP", Padded("first")));
  EXPECT_EQ(FilesBbs("NOP"), FilesLine("TWO.ZIP", Padded("second")));
}

// A FILES.BBS line names its file in the bytes up to its first blank. An upload that its
// area's FILES.BBS names already (listed by an earlier run whose move did not happen, or
// by the operator) still gets its MOVE line, but no second line.
TEST_F(Scan, AnUploadItsFilesBbsNamesAlreadyGetsNoSecondLine) {
  struct Case {
    const char* what;
    std::string filesBbs;
    bool listed;
  };
  const Case cases[] = {
      {"the same spelling", "FOO.ZIP       old\r\n", true},
      {"in small letters", "foo.zip old\r\n", true},
      {"the name alone on its line", "BAR.ZIP  x\r\nFOO.ZIP\r\n", true},
      {"a lone dot after the name", "FOO.ZIP. x\r\n", true},
      {"lines ended by LF alone", "BAR.ZIP x\nFOO.ZIP x\n", true},
      {"a lone CR", "BAR.ZIP x\rFOO.ZIP x\r", true},
      {"NUL bytes dropped", std::string("FOO\0.ZIP x\r\n", 12), true},
      {"the last line without its end", "BAR.ZIP x\r\nFOO.ZIP by hand", true},
      // Lines an append put after a 1Ah too far back for it to write over.
      {"after an end-of-file mark far back",
       "BAR.ZIP x\r\n\x1A" + std::string(130, 'y') + "\r\nFOO.ZIP x\r\n", true},
      {"only as a description", "BAR.ZIP  FOO.ZIP\r\n", false},
      {"a continued description", "BAR.ZIP  x\r\n  FOO.ZIP\r\n", false},
      {"a longer name", "FOO.ZIPX x\r\nXFOO.ZIP x\r\n", false},
      {"after the end-of-file mark",
       "BAR.ZIP x\r\n\x1A"
       "FOO.ZIP x\r\n",
       false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases) {
    const std::string after = FilesBbsAfterOneRun(c.filesBbs, "FOO.ZIP");
    EXPECT_EQ(board.BatchSeen(), Move("FOO.ZIP", "ABC")) << c.what;
    std::string expected = c.filesBbs;
    if (!c.listed) {
      const std::size_t mark = expected.find('\x1A');
      expected = expected.substr(0, mark) + FilesLine("FOO.ZIP", Padded("new"));
    }
    EXPECT_EQ(after, expected) << c.what;
  }
}

// A FILES.BBS whose data ends inside a line (the first bytes of a line a killed run was
// writing, or a last line without its end) gets its new line on a line of its own, not
// glued to that one.
TEST_F(Scan, ALineIsAppendedOnALineOfItsOwn) {
  const std::pair<std::string, std::string> cases[] = {
      {"FOO.ZIP       new", "FOO.ZIP       new\r\n"},
      {"BAR.ZIP  x\r\nBAZ.ZI", "BAR.ZIP  x\r\nBAZ.ZI\r\n"},
      {"BAR.ZIP  x\r", "BAR.ZIP  x\r\r\n"},
      {"BAR.ZIP  x\x1A", "BAR.ZIP  x\r\n"},
      {"BAR.ZIP  x\r\n\x1A", "BAR.ZIP  x\r\n"},
      {"BAR.ZIP  x\r\n\x1A" + std::string(130, 'y'),
       "BAR.ZIP  x\r\n\x1A" + std::string(130, 'y') + "\r\n"},
  };
  for (const auto& [before, kept] : cases) {
    EXPECT_EQ(FilesBbsAfterOneRun(before, "F1059.ZIP"),
              kept + FilesLine("F1059.ZIP", Padded("new")))
        << before;
  }
}

// A last line without its end that is the start of the very line the upload gets (a
// kill or a power loss cut it short) does not list the upload: only the rest of the line
// is written after it, so the upload is listed once, on one whole line. Any other last
// line that names it lists it, as every line does.
TEST_F(Scan, ALineAKillCutShortIsMadeWhole) {
  const std::string whole = FilesLine("F1059.ZIP", Padded("new"));
  const std::string text = whole.substr(0, whole.size() - 2);
  const std::string head = "BAR.ZIP  x\r\n";
  struct Case {
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {head + text.substr(0, 20), head + whole},
      {head + text.substr(0, 11), head + whole},
      {head + text.substr(0, 9), head + whole},
      {head + text.substr(0, 5), head + whole},
      {head + text, head + whole},
      {head + std::string("F1059.Z\0IP", 10),
       head + std::string("F1059.Z\0IP", 10) + whole.substr(9)},
      {text.substr(0, 20), whole},
      {"F1059.ZIP  written by hand", "F1059.ZIP  written by hand"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilesBbsAfterOneRun(c.before, "F1059.ZIP"), c.after) << c.before;
  }
}

// A line longer than a block goes to disk in two writes; cut between them, it is made
// whole from the rest, which lies further back than the last block read to append.
TEST_F(Scan, ALongLineCutBetweenItsWritesIsMadeWhole) {
  Configure(600);
  std::string description;
  for (int i = 0; description.size() < 600; ++i) description += "part" + std::to_string(i) + " ";
  description.resize(600);
  std::string listingLine = "LONG.ZIP";
  listingLine.resize(33, ' ');
  listingLine += description + "ABC";
  const std::string whole = FilesLine("LONG.ZIP", description);
  ASSERT_GT(whole.size(), 512u);
  board.AddArea("ABC", "BAR.ZIP  x\r\n" + whole.substr(0, 512));
  board.AddUpload("LONG.ZIP");
  board.WriteListing(listingLine + "\r\n");
  board.RecordAndMove();
  EXPECT_EQ(board.Run().exitCode, 0);
  EXPECT_EQ(FilesBbs("ABC"), "BAR.ZIP  x\r\n" + whole);
}

// The name's bytes decide: a name an uploader chose because its hash is the one of a
// name already listed does not hide the upload.
TEST_F(Scan, ANameWhoseHashIsAListedNamesIsNotListed) {
  const std::string chosen = "<<*M}934!&&B";
  ASSERT_EQ(std::hash<std::string_view>{}(chosen), std::hash<std::string_view>{}("KORVAN01.ZIP"))
      << "a pair of names with one hash under this library";
  EXPECT_EQ(FilesBbsAfterOneRun(chosen + "  listed first\r\n", "KORVAN01.ZIP"),
            chosen + "  listed first\r\n" + FilesLine("KORVAN01.ZIP", Padded("new")));
}

// The append takes its lock before it looks at the file, but a FILES.BBS that is both
// read-only and held by another program still meets its read-only attribute first, and
// a writable one its lock.
TEST_F(Scan, AReadOnlyFilesBbsIsRefusedAsReadOnlyWhileAnotherProgramHoldsIt) {
  board.AddUpload("FOO.ZIP");
  board.WriteListing(ListingLine("FOO.ZIP", "new", "ABC") + "\r\n");
  struct Case {
    bool readOnly;
    int number;
  };
  for (const Case c : {Case{true, 75}, Case{false, 70}}) {
    std::filesystem::remove_all(board.Area("ABC"));
    board.AddArea("ABC", "OLD.ZIP       old\r\n");
    if (c.readOnly) {
      std::filesystem::permissions(board.Area("ABC") / "FILES.BBS",
                                   std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::remove);
    }
    const HeldLock held(board.Area("ABC") / "FILES.BBS");
    EXPECT_EQ(board.Run().exitCode, c.number) << c.readOnly;
    EXPECT_EQ(FilesBbs("ABC"), "OLD.ZIP       old\r\n");
  }
}

// The name field is compared as the area's volume compares names: FAT, exFAT and NTFS
// take e-acute (82h) and E-acute (90h) for one letter.
TEST_F(Scan, ANameFieldMatchesInEveryCasePairOfTheCodePage) {
  board.AddArea("ABC", "CAF\x90.ZIP  listed in capitals\r\n");
  board.AddArea("XYZ", "CAFA.ZIP  a plain A\r\n");
  board.AddUpload("CAF\xC3\xA9.ZIP");  // e-acute in UTF-8: CAF\x82.ZIP to DOS
  board.AddUpload("CAF\xC3\xA0.ZIP");  // a-grave
  board.WriteListing(ListingLine("CAF\x82.ZIP", "small", "ABC") + "\r\n" +
                     ListingLine("CAF\x85.ZIP", "grave", "XYZ") + "\r\n");
  board.RecordAndMove();
  EXPECT_EQ(board.Run().exitCode, 0);
  EXPECT_EQ(board.BatchSeen(), Move("CAF\x82.ZIP", "ABC") + Move("CAF\x85.ZIP", "XYZ"));
  EXPECT_EQ(FilesBbs("ABC"), "CAF\x90.ZIP  listed in capitals\r\n");
  EXPECT_EQ(FilesBbs("XYZ"), "CAFA.ZIP  a plain A\r\n" + FilesLine("CAF\x85.ZIP", Padded("grave")))
      << "a-grave has no capital in the code page, and is no A";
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
  board.Run();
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

// Such a line is passed over like a file that is not waiting, but it is told on
// standard error, and the run exits with 2: the upload it meant stays unfiled.
TEST_F(Scan, EntriesThatCouldReachOutsideTheirTreesOrSplitTheirMoveLineArePassedOver) {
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
    std::string told;  // what the note says after "line 1 of FMS.DIR is passed over: "
  };
  const Case cases[] = {
      {"a pattern with *", "*.ZIP", "ABC", "its name \"*.ZIP\" holds \"*\""},
      {"a pattern with ?", "?.ZIP", "ABC", "its name \"?.ZIP\" holds \"?\""},
      {"a backslash in the name", "..\\OTHER\\X.ZIP", "ABC",
       "its name \"..\\OTHER\\X.ZI\" holds \"\\\""},  // cut at 13 characters
      {"a slash in the name", "../OTHER/X", "ABC", "its name \"../OTHER/X\" holds \"/\""},
      {"a drive in the name", "E:A.ZIP", "ABC", "its name \"E:A.ZIP\" holds \":\""},
      {"a blank inside the name", "A B.ZIP", "ABC", "its name \"A B.ZIP\" holds a blank"},
      {"a blank before the name", " A.ZIP", "ABC", "its name \" A.ZIP\" holds a blank"},
      {"a backslash in the area", "A.ZIP", "\\AB", "its area \"\\AB\" holds \"\\\""},
      {"a slash in the area", "A.ZIP", "A/B", "its area \"A/B\" holds \"/\""},
      {"a colon in the area", "A.ZIP", "C:X", "its area \"C:X\" holds \":\""},
      {"a blank in the area", "A.ZIP", "A B", "its area \"A B\" holds a blank"},
      {"a blank at the end of the area", "A.ZIP", "AB ", "its area \"AB \" holds a blank"},
      {"a control byte in the area", "A.ZIP", "AB\t",
       "its area \"AB\\x09\" holds a control character"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(board.dir / "seen.bat");
    board.WriteListing(ListingLine(c.name, "unsafe", c.area) + "\r\n" +
                       ListingLine("GOOD.ZIP", "ordinary", "ABC") + "\r\n");
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 2) << c.what;
    EXPECT_EQ(result.errors,
              "korvan: line 1 of FMS.DIR is passed over: " + c.told +
                  "\nkorvan: GOOD.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\ABC did not "
                  "happen\n"
                  "korvan: 0 filed, 1 passed over, 1 stays waiting\n")
        << c.what;
    EXPECT_EQ(board.BatchSeen(), Move("GOOD.ZIP", "ABC")) << c.what;
  }
  // GOOD.ZIP stays waiting (this interpreter moves nothing) and is listed once.
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("GOOD.ZIP", Padded("ordinary")))
      << "no line for a passed-over entry";
  EXPECT_TRUE(std::filesystem::exists(board.Upload("A.ZIP")));
  EXPECT_TRUE(std::filesystem::exists(board.dir / "e/OTHER/X.ZIP"));
}

// An upload whose name its area already holds cannot be moved there (the interpreter
// never writes over a file): it stays waiting, gets no line, and the run says so.
TEST_F(Scan, AnUploadWhoseNameItsAreaHoldsIsPassedOverAndTold) {
  board.AddArea("ABC", "STONES.ZIP    the first one\r\n");
  board.AddArea("XYZ");
  board.AddUpload("STONES.ZIP", "the second one\n");
  board.AddUpload("PEBBLE.ZIP");
  WriteFile(board.Area("ABC") / "stones.zip", "the first one\n");
  board.WriteListing(ListingLine("STONES.ZIP", "again", "ABC") + "\r\n" +
                     ListingLine("PEBBLE.ZIP", "a new one", "ABC") + "\r\n" +
                     ListingLine("stones.zip", "elsewhere", "XYZ") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 2);
  // This board's interpreter only records the batch file: what it was handed stays.
  EXPECT_EQ(result.errors,
            "korvan: STONES.ZIP is already in D:\\DOWNLOAD\\ABC; it stays in E:\\UPLOAD\n"
            "korvan: PEBBLE.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\ABC did not happen\n"
            "korvan: stones.zip stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\XYZ did not happen\n"
            "korvan: 0 filed, 1 passed over, 2 stays waiting\n");
  EXPECT_EQ(board.BatchSeen(), Move("PEBBLE.ZIP", "ABC") + Move("stones.zip", "XYZ"));
  EXPECT_EQ(FilesBbs("ABC"),
            "STONES.ZIP    the first one\r\n" + FilesLine("PEBBLE.ZIP", Padded("a new one")));
  EXPECT_EQ(ReadFile(board.Area("ABC") / "stones.zip"), "the first one\n");
}

// What a move that was stopped before the upload's old name went leaves in the area: the
// upload's very bytes under its name. Its MOVE line is written again, so that the
// interpreter finishes the move; anything else under that name keeps the upload waiting.
TEST_F(Scan, AnAreaFileWithTheUploadsVeryBytesIsAMoveToFinish) {
  namespace fs = std::filesystem;
  board.AddArea("ABC", FilesLine("COPY.ZIP", "c") + FilesLine("LINK.ZIP", "l"));
  board.AddUpload("COPY.ZIP", "the same bytes\n");
  board.AddUpload("LINK.ZIP", "one file, two names\n");
  board.AddUpload("OTHER.ZIP", "these bytes\n");
  board.AddUpload("SHORT.ZIP", "longer\n");
  WriteFile(board.Area("ABC") / "copy.zip", "the same bytes\n");
  fs::create_hard_link(board.Upload("LINK.ZIP"), board.Area("ABC") / "LINK.ZIP");
  WriteFile(board.Area("ABC") / "OTHER.ZIP", "those bytes\n");
  WriteFile(board.Area("ABC") / "SHORT.ZIP", "longe\n");
  board.WriteListing(ListingLine("COPY.ZIP", "c", "ABC") + "\r\n" +
                     ListingLine("LINK.ZIP", "l", "ABC") + "\r\n" +
                     ListingLine("OTHER.ZIP", "o", "ABC") + "\r\n" +
                     ListingLine("SHORT.ZIP", "s", "ABC") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors,
            "korvan: OTHER.ZIP is already in D:\\DOWNLOAD\\ABC; it stays in E:\\UPLOAD\n"
            "korvan: SHORT.ZIP is already in D:\\DOWNLOAD\\ABC; it stays in E:\\UPLOAD\n"
            "korvan: COPY.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\ABC did not happen\n"
            "korvan: LINK.ZIP stays in E:\\UPLOAD: its move to D:\\DOWNLOAD\\ABC did not happen\n"
            "korvan: 0 filed, 2 passed over, 2 stays waiting\n");
  EXPECT_EQ(board.BatchSeen(), Move("COPY.ZIP", "ABC") + Move("LINK.ZIP", "ABC"));
  EXPECT_EQ(FilesBbs("ABC"), FilesLine("COPY.ZIP", "c") + FilesLine("LINK.ZIP", "l"));
}

// FAT, exFAT and NTFS take e-acute (82h) and E-acute (90h) for one letter, so an area
// that holds CAF\x90.ZIP holds the name of the upload CAF\x82.ZIP, on every volume.
TEST_F(Scan, ANameIsTakenInEveryCasePairOfTheCodePage) {
  board.AddArea("ABC");
  board.AddUpload("CAF\xC3\xA9.ZIP", "a new one\n");                 // CAF\x82.ZIP to DOS
  WriteFile(board.Area("ABC") / "CAF\xC3\x89.ZIP", "an old one\n");  // CAF\x90.ZIP
  board.WriteListing(ListingLine("CAF\x82.ZIP", "new", "ABC") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors,
            "korvan: CAF\\x82.ZIP is already in D:\\DOWNLOAD\\ABC; it stays in E:\\UPLOAD\n"
            "korvan: 0 filed, 1 passed over, 0 stays waiting\n");
  EXPECT_FALSE(std::filesystem::exists(board.Area("ABC") / "FILES.BBS"));
}

TEST_F(Scan, ANameIsTakenByAnyEntryOfThatDosName) {
  namespace fs = std::filesystem;
  board.AddArea("ABC");
  board.AddUpload("LOCKED.ZIP");
  board.AddUpload("FOLDER.ZIP");
  board.AddUpload("Mixed.Zip");
  WriteFile(board.Area("ABC") / "LOCKED.ZIP", "a read-only one\n");
  fs::permissions(board.Area("ABC") / "LOCKED.ZIP", fs::perms::owner_write,
                  fs::perm_options::remove);
  fs::create_directories(board.Area("ABC") / "folder.zip");
  WriteFile(board.Area("ABC") / "MIXED.ZIP", "in capitals\n");
  board.WriteListing(ListingLine("LOCKED.ZIP", "r", "ABC") + "\r\n" +
                     ListingLine("FOLDER.ZIP", "f", "ABC") + "\r\n" +
                     ListingLine("mixed.zip", "m", "ABC") + "\r\n");
  const RunResult result = board.Run();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(result.output.ends_with(kNothingToDo)) << result.output;
  EXPECT_EQ(result.errors,
            "korvan: LOCKED.ZIP is already in D:\\DOWNLOAD\\ABC; it stays in E:\\UPLOAD\n"
            "korvan: FOLDER.ZIP is already in D:\\DOWNLOAD\\ABC; it stays in E:\\UPLOAD\n"
            "korvan: mixed.zip is already in D:\\DOWNLOAD\\ABC; it stays in E:\\UPLOAD\n"
            "korvan: 0 filed, 3 passed over, 0 stays waiting\n");
  EXPECT_FALSE(fs::exists(board.Area("ABC") / "FILES.BBS"));
}

}  // namespace
}  // namespace korvan::test
