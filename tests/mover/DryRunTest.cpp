// korvan --dry-run: the plan of a run, each MOVE line and each FILES.BBS line it would
// write, on standard output, and nothing touched: no file written or removed, no lock
// taken, no interpreter run. And the notes that keep a run from ending in silence.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/mover/BoardTree.h"
#include "tests/support/HeldLock.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

const std::string kAddress = " at address [0-9A-F]{4}:[0-9A-F]{4}";

std::vector<std::string> Lines(const std::string& text, std::string_view end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = text.find(end, at);
    if (next == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

class DemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(KORVAN_TEST_SOURCE_DIR) / "examples/demo", scratch.path(),
             fs::copy_options::recursive);
    options.workingDirectory = scratch / "bbs";
    options.environment = {{"KORVAN_DRIVE_D", "../drive-d"}, {"KORVAN_DRIVE_E", "../drive-e"}};
  }
  // The host file of a path on the demo's D: drive.
  fs::path OnD(std::string dosPath) const {
    dosPath = dosPath.substr(3);
    for (char& c : dosPath) c = c == '\\' ? '/' : c;
    return scratch / "drive-d" / dosPath;
  }
  TempDir scratch;
  RunOptions options;
};

// The plan is made of the MOVE lines and the FILES.BBS lines that the run then writes,
// byte for byte and in their order; the notes are those of the run.
TEST_F(DemoRun, ADryRunPrintsWhatTheRunThenWritesAndTouchesNothing) {
  const std::map<std::string, std::string> before = Snapshot(scratch.path());
  RunResult plan;
  {
    // A run would be refused by this lock; a dry run takes none. (A FILES.BBS that
    // another program holds is a refusal the dry run foresees.)
    const HeldLock directory(scratch / "bbs");
    plan = RunProgram(BuiltProgram("korvan"), {"--dry-run"}, options);
  }
  EXPECT_EQ(Snapshot(scratch.path()), before) << "nothing is written, removed or made";
  EXPECT_EQ(RunProgram(BuiltProgram("korvan"), {"-n"}, options).output, plan.output);

  // The real run, with an interpreter that keeps a copy of the batch file it is handed.
  const fs::path interpreter = scratch / "keep-and-move";
  WriteFile(interpreter, "#!/bin/sh\ncp TEMP.BAT ../seen.bat\nexec " +
                             BuiltProgram("korvan-command").string() + " \"$@\"\n");
  fs::permissions(interpreter, fs::perms::owner_exec, fs::perm_options::add);
  RunOptions real = options;
  real.environment["COMSPEC"] = interpreter.string();
  const RunResult run = RunProgram(BuiltProgram("korvan"), {}, real);

  EXPECT_EQ(plan.exitCode, run.exitCode);
  // The same notes; the summaries differ, as the dry run can only count what is to file.
  const std::string planSummary = "korvan: 5 to file, 3 passed over\n";
  const std::string runSummary = "korvan: 5 filed, 3 passed over, 0 stays waiting\n";
  ASSERT_TRUE(plan.errors.ends_with(planSummary)) << plan.errors;
  ASSERT_TRUE(run.errors.ends_with(runSummary)) << run.errors;
  EXPECT_EQ(plan.errors.substr(0, plan.errors.size() - planSummary.size()),
            run.errors.substr(0, run.errors.size() - runSummary.size()));
  std::string batch;
  std::map<std::string, std::string> appended;  // by the host path of the FILES.BBS
  const std::regex appendLine("append to (.*\\\\FILES\\.BBS): (.*)");
  for (const std::string& line : Lines(plan.output, "\n")) {
    std::smatch parts;
    if (line.starts_with("MOVE ")) {
      batch += line + "\r\n";
    } else if (std::regex_match(line, parts, appendLine)) {
      appended[OnD(parts[1]).string()] += parts[2].str() + "\r\n";
    } else if (!line.empty()) {
      ADD_FAILURE() << "a plan line of no known kind: " << line;
    }
  }
  EXPECT_EQ(ReadFile(scratch / "seen.bat"), batch);
  ASSERT_FALSE(appended.empty());
  for (const auto& [file, lines] : appended) {
    const std::string old = before.at(fs::relative(file, scratch.path()).string());
    EXPECT_EQ(ReadFile(file), old.substr(old.find(' ') + 1) + lines) << file;
  }

  // Now that the uploads are filed, the plan of the same listing holds nothing.
  const RunResult after = RunProgram(BuiltProgram("korvan"), {"--dry-run"}, options);
  EXPECT_EQ(after.output, "");
  EXPECT_EQ(after.exitCode, 2) << "the taken name and the unsafe lines stay";
}

// An upload the area's FILES.BBS lists already is planned with its MOVE line and without
// a second line; an upload listed twice gets one line.
TEST(DryRun, TellsTheFilesBbsLineItWouldNotWrite) {
  BoardTree board;
  board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  board.AddArea("ABC", "OLD.ZIP       listed before\r\n");
  board.AddUpload("OLD.ZIP");
  board.AddUpload("NEW.ZIP");
  board.AddArea("XYZ");
  board.WriteListing(ListingLine("OLD.ZIP", "again", "ABC") + "\r\n" +
                     ListingLine("NEW.ZIP", "new", "XYZ") + "\r\n" +
                     ListingLine("NEW.ZIP", "twice", "XYZ") + "\r\n");
  const RunResult result = board.Run({"--dry-run"});
  EXPECT_EQ(result.exitCode, 2) << "the second line of NEW.ZIP is passed over";
  std::string newLine = "NEW.ZIP       new";
  newLine.resize(14 + 46, ' ');
  const std::string move = "          D:\\DOWNLOAD\\";
  EXPECT_EQ(result.output,
            "MOVE E:\\UPLOAD\\OLD.ZIP      " + move + "ABC\n" +
                "no line in D:\\DOWNLOAD\\ABC\\FILES.BBS: it lists OLD.ZIP already\n" +
                "MOVE E:\\UPLOAD\\NEW.ZIP      " + move + "XYZ\n" +
                "append to D:\\DOWNLOAD\\XYZ\\FILES.BBS: " + newLine + "\n");
  EXPECT_EQ(result.errors,
            "korvan: line 3 of FMS.DIR is passed over: NEW.ZIP is moved to D:\\DOWNLOAD\\XYZ "
            "by line 2\n"
            "korvan: 2 to file, 1 passed over\n");
  EXPECT_EQ(board.BatchSeen(), std::nullopt) << "no interpreter runs";
  EXPECT_FALSE(fs::exists(board.Area("XYZ") / "FILES.BBS"));
  EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT")));
}

// A failure ends a dry run as it would end the run: its report line on standard output,
// its note on standard error, its number as the exit status; no key is waited for.
TEST(DryRun, AFailureEndsItWithItsReportLineAndNumber) {
  BoardTree board;
  board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  board.AddUpload("ONE.ZIP");
  board.WriteListing(ListingLine("ONE.ZIP", "first", "NOP") + "\r\n");
  const RunResult result = board.Run({"-n"});
  EXPECT_EQ(result.exitCode, 76);
  EXPECT_TRUE(std::regex_match(
      result.output,
      std::regex(RegexLiteral("MOVE E:\\UPLOAD\\ONE.ZIP                D:\\DOWNLOAD\\NOP\n") +
                 "Path not found in line 10200 of module KORVAN  " + kAddress + "\n")))
      << result.output;
  EXPECT_EQ(result.errors,
            "korvan: Path not found (76) at step 10200: D:\\DOWNLOAD\\NOP\\FILES.BBS (host " +
                (board.dir / "d/DOWNLOAD/NOP/FILES.BBS").string() + ")\n");
  EXPECT_FALSE(fs::exists(board.Bbs("TEMP.BAT")));
}

// What keeps a run from ending in silence: an upload directory that is not there makes
// the exit 2 and is told with its host path; a configuration with LF line ends is told
// with its failure; a listing with LF line ends (its first one far in, too) or a
// byte-order mark is told.
TEST(NothingSilent, WhatKeepsTheRunFromSeeingTheUploadsIsTold) {
  {
    BoardTree board;
    board.WriteConfig("FMS.DIR\r\nE:\\INCOMING\r\nD:\\DOWNLOAD\r\n46\r\n");
    board.WriteListing(ListingLine("ONE.ZIP", "first", "ABC") + "\r\n");
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.errors, "korvan: the upload directory E:\\INCOMING does not exist (host " +
                                 (board.dir / "e/INCOMING").string() + ")\n");
  }
  {
    BoardTree board;
    board.WriteConfig("FMS.DIR\nE:\\UPLOAD\nD:\\DOWNLOAD\n46\n");
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 62);
    // The configuration's path as the run knows it: its full DOS path, then the host's.
    EXPECT_TRUE(
        result.errors.starts_with("korvan: Input past end of file (62) at step 10010: C:\\"))
        << result.errors;
    EXPECT_TRUE(result.errors.ends_with("\\KORVAN.CFG (host " + board.Bbs("KORVAN.CFG").string() +
                                        "); KORVAN.CFG ends its lines with LF alone; DOS text "
                                        "files end them with CR LF\n"))
        << result.errors;
  }
  for (const auto& [listing, told] :
       {std::pair<std::string, std::string>{
            "\xEF\xBB\xBF" + ListingLine("ONE.ZIP", "bom", "ABC") + "\r\n",
            "FMS.DIR begins with a byte-order mark (EF BB BF), "
            "which is no part of a DOS text file"},
        {ListingLine("ONE.ZIP", "lf", "ABC") + "\n",
         "FMS.DIR ends its lines with LF alone; DOS text files end them with CR LF"},
        // Its first LF far into the file, past the first lines the look reads.
        {std::string(5000, 'x') + "\n",
         "FMS.DIR ends its lines with LF alone; DOS text files end them with CR LF"}}) {
    BoardTree board;
    board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
    board.AddArea("ABC");
    board.AddUpload("ONE.ZIP");
    board.WriteListing(listing);
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 2) << told;
    // (The lone LF ends no line: it is the last byte of the area, a control character.)
    EXPECT_NE(
        result.errors.find("korvan: " + told + "; its lines may not have been read as meant\n"),
        std::string::npos)
        << result.errors;
  }
}

// With --verbose each upload that arrived is told too.
TEST_F(DemoRun, VerboseTellsEachUploadThatWasFiled) {
  const RunResult result = RunProgram(BuiltProgram("korvan"), {"--verbose"}, options);
  EXPECT_EQ(result.exitCode, 2);
  for (const char* filed :
       {"BEANPOLE.ZIP into D:\\DOWNLOAD\\GAM", "CLOCKSET.ZIP into D:\\DOWNLOAD\\UTL",
        "TIDYUP.ZIP into D:\\DOWNLOAD\\UTL", "BOARDFAQ.TXT into D:\\DOWNLOAD\\DOC",
        "CALLERS.TXT into D:\\DOWNLOAD\\DOC"}) {
    EXPECT_NE(result.errors.find("korvan: filed " + std::string(filed) + "\n"), std::string::npos)
        << filed << "\n"
        << result.errors;
  }
  EXPECT_EQ(result.errors.find(": its move to"), std::string::npos) << result.errors;
}

}  // namespace
}  // namespace korvan::test
