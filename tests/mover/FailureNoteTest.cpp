// The line on standard error that tells a failure, and the notes that come before it,
// name what the operator has to mend: the configuration item, the listing named by a
// pattern, the very file without its name field's padding, the program that holds the
// board's directory, and a board of another user's that a run of root's would take over.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/mover/BoardTree.h"
#include "tests/support/HeldLock.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

// The DOS path of a host directory below C:, the host's root.
std::string DosPathOf(const fs::path& directory) {
  std::string path = "C:";
  for (const char c : directory.string()) {
    path += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return path;
}

// The text with {BBS} as the board's directory in DOS, {bbs} and {e} as the host's
// board directory and drive E:.
std::string OnBoard(std::string text, const BoardTree& board) {
  const std::vector<std::pair<std::string, std::string>> places = {
      {"{BBS}", DosPathOf(board.dir / "bbs")},
      {"{bbs}", (board.dir / "bbs").string()},
      {"{e}", board.environment.at("KORVAN_DRIVE_E")}};
  for (const auto& [mark, place] : places) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), place);
      at += place.size();
    }
  }
  return text;
}

constexpr std::string_view kSettingsAfterListing = "E:\\UPLOAD\r\nD:\\DOWNLOAD\r\n";

struct NoteCase {
  const char* name;
  std::string config;      // KORVAN.CFG
  std::string failedOpen;  // a host path whose opens and looks fail with EIO, or none
  int exitCode;
  std::string errors;  // with the places of OnBoard
};

void PrintTo(const NoteCase& c, std::ostream* out) {
  *out << c.name;
}

class FailureNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(FailureNote, NamesWhatToMend) {
  const NoteCase& c = GetParam();
  BoardTree board;
  board.LayOneWaitingUpload();
  board.WriteConfig(c.config);
  RunResult result;
  if (c.failedOpen.empty()) {
    result = board.Run();
  } else {
    RunOptions options;
    options.workingDirectory = board.Bbs();
    options.environment = board.environment;
    // In a sanitizer build the leak check cannot run under ptrace; the other checks do.
    result = RunProgram(
        "/usr/bin/strace",
        {"-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0", "-P",
         OnBoard(c.failedOpen, board), "-e", "inject=openat,newfstatat,statx,stat,lstat:error=EIO",
         BuiltProgram("korvan").string()},
        options);
  }
  EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
  EXPECT_EQ(result.errors, OnBoard(c.errors, board));
}

const std::string kListingEtc = "FMS.DIR\r\n" + std::string(kSettingsAfterListing);

INSTANTIATE_TEST_SUITE_P(
    Mover, FailureNote,
    ::testing::Values(
        NoteCase{"DescriptionLengthTooLarge", kListingEtc + "99999\r\n", "", 6,
                 "korvan: Overflow (6) at step 10010: item 4 of KORVAN.CFG, \"99999\"\n"},
        NoteCase{"DescriptionLengthNotAnInteger", kListingEtc + "40000%\r\n", "", 13,
                 "korvan: Type mismatch (13) at step 10010: item 4 of KORVAN.CFG, \"40000%\"\n"},
        NoteCase{"DescriptionLengthNegative", kListingEtc + "-5\r\n", "", 5,
                 "korvan: Illegal function call (5) at step 10200: item 4 of KORVAN.CFG, "
                 "\"-5\"\n"},
        NoteCase{"ItemTooLong", kListingEtc + std::string(40000, '7') + "\r\n", "", 5,
                 "korvan: Illegal function call (5) at step 10010: item 4 of KORVAN.CFG\n"},
        NoteCase{"ListingNamedByAPattern",
                 "FMS*.DIR\r\n" + std::string(kSettingsAfterListing) + "46\r\n", "", 64,
                 "korvan: Bad file name (64) at step 10200: {BBS}\\FMS*.DIR (host "
                 "{bbs}/FMS*.DIR)\n"},
        NoteCase{"ConfigurationWithAByteOrderMark", "\xEF\xBB\xBF" + kListingEtc + "46\r\n", "", 53,
                 "korvan: KORVAN.CFG begins with a byte-order mark (EF BB BF), which is no part "
                 "of a DOS text file; its lines may not have been read as meant\n"
                 "korvan: File not found (53) at step 10200: {BBS}\\\\xEF\\xBB\\xBFFMS.DIR (host "
                 "{bbs}/\\xE2\\x88\\xA9\\xE2\\x95\\x97\\xE2\\x94\\x90FMS.DIR)\n"},
        NoteCase{"UploadWithoutItsPadding", kListingEtc + "46\r\n", "{e}/UPLOAD/FOO.ZIP", 57,
                 "korvan: Device I/O error (57) at step 10200: E:\\UPLOAD\\FOO.ZIP (host "
                 "{e}/UPLOAD/FOO.ZIP)\n"}));

// The board's directory held by another program: the note names it, by the process
// that the kernel's table of locks gives; a korvan run is told as one.
TEST(HeldBoard, TheNoteNamesTheProcessThatHoldsIt) {
  BoardTree board;
  board.LayOneWaitingUpload();
  const std::string refused = "korvan: Permission denied (70) at step 10100: {BBS} (host {bbs})\n";
  {
    const HeldLock held(board.Bbs());
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 70);
    EXPECT_EQ(result.errors, OnBoard("korvan: {BBS} is held by another program (process " +
                                         std::to_string(held.pid()) + ", flock)\n" + refused,
                                     board));
  }
  // A run whose interpreter waits until it is told to go on.
  const fs::path gate = board.dir / "gate";
  const fs::path interpreter = board.dir.Write(
      "bin/waiting", "#!/bin/sh\n: > " + (gate.string() + ".in") + "\nwhile [ ! -e " +
                         gate.string() + " ]; do sleep 0.05; done\n");
  fs::permissions(interpreter, fs::perms::owner_all);
  RunOptions options;
  options.workingDirectory = board.Bbs();
  options.environment = board.environment;
  options.environment["COMSPEC"] = interpreter.string();
  RunningProgram first(BuiltProgram("korvan"), {}, options);
  for (int tries = 0; tries < 600 && !fs::exists(gate.string() + ".in"); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const RunResult second = board.Run();
  WriteFile(gate, "");
  first.Wait();
  EXPECT_EQ(second.exitCode, 70);
  EXPECT_EQ(second.errors, OnBoard("korvan: {BBS} is held by another korvan run (process " +
                                       std::to_string(first.pid()) + ")\n" + refused,
                                   board));
}

// A run of root's on a board whose directory belongs to another user: told once at the
// start, by the user's name or, where the user has none, its number; a dry run tells
// it too. A board of root's own is not told.
TEST(OthersBoard, ARunOfRootsTellsWhoseItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  uid_t nameless = 4242;
  while (::getpwuid(nameless) != nullptr) ++nameless;
  for (const auto& [owner, named] : std::vector<std::pair<uid_t, std::string>>{
           {nobody->pw_uid, nobody->pw_name}, {nameless, std::to_string(nameless)}}) {
    BoardTree board;
    board.LayOneWaitingUpload();
    ASSERT_EQ(::chown(board.Bbs().c_str(), owner, static_cast<gid_t>(-1)), 0);
    const std::string note = OnBoard("korvan: running as root in {BBS}, which belongs to " + named +
                                         "; the files this run creates will belong to "
                                         "root\n",
                                     board);
    const RunResult dry = board.Run({"--dry-run"});
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(dry.errors, note);
    const RunResult result = board.Run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, note);
    EXPECT_TRUE(fs::exists(board.Area("ABC") / "FOO.ZIP"));
  }
}

}  // namespace
}  // namespace korvan::test
