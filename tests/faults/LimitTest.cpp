// korvan under the limits a host may set: few file descriptors, a user who may not read
// the upload directory, little address space. A search that cannot be made is a failure
// of the run, never "not waiting" (which would end with nothing to do while every upload
// waits); memory that runs out before the run's reports exist ends with the fatal report
// "Out of memory", never with an abort.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/faults/FaultBoard.h"
#include "tests/support/TempDir.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

const fs::path kPrlimit = "/usr/bin/prlimit";
const fs::path kSetpriv = "/usr/bin/setpriv";
constexpr int kNobody = 65534;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVAN_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVAN_UNDER_ADDRESS_SANITIZER 1
#endif

class Limited : public ::testing::Test {
 protected:
  void SetUp() override { board.LayOneWaitingUpload(); }
  RunResult RunWith(const fs::path& tool, std::vector<std::string> arguments,
                    const fs::path& korvan = BuiltProgram("korvan")) {
    arguments.push_back(korvan.string());
    return RunProgram(tool, arguments, InBbs(board));
  }
  // Nothing of the job was done: the upload waits and no FILES.BBS was written.
  void ExpectUntouched(const std::string& when) const {
    EXPECT_EQ(ReadFile(board.Upload("FOO.ZIP")), "foo") << when;
    EXPECT_FALSE(fs::exists(board.Area("ABC") / "FOO.ZIP")) << when;
    EXPECT_FALSE(fs::exists(board.Area("ABC") / "FILES.BBS")) << when;
  }
  BoardTree board;
};

// Each limit on open files ends the run as designed: with its failure report and the job
// untouched, or with the job done. Where only the directory search lacks a descriptor,
// that is a general failure of the device, 57.
TEST_F(Limited, TooFewDescriptorsForTheSearchIsADeviceError) {
#ifdef KORVAN_UNDER_ADDRESS_SANITIZER
  // The sanitizers' own checks open pipes: out of descriptors, they take sound memory
  // for unreadable and report errors of their own making.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  if (!fs::exists(kPrlimit)) GTEST_SKIP() << "prlimit is not installed";
  bool searchRefused = false;
  // Descriptors the test inherited count too: the limits start below what loads korvan.
  for (int limit = 3; limit <= 24; ++limit) {
    fs::remove(board.Bbs("TEMP.BAT"));
    const std::string when = "at most " + std::to_string(limit) + " descriptors";
    const RunResult result = RunWith(kPrlimit, {"--nofile=" + std::to_string(limit), "--"});
    if (result.exitCode == 127 && result.output.empty()) continue;  // not started at all
    if (result.exitCode == 0) {
      EXPECT_FALSE(result.output.ends_with(kNothingToDo)) << when;
      EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), "foo") << when;
      break;  // more descriptors only do the same
    }
    const std::optional<ReportSeen> report = ReportOf(result);
    ASSERT_TRUE(report) << when << ": exit status " << result.exitCode << ", output ending \""
                        << OutputEnd(result) << "\"";
    EXPECT_TRUE(EndedWithReport(result, result.exitCode, report->message, report->step)) << when;
    ExpectUntouched(when);
    // The spinner turns once the first listing line is read: what fails then is the search.
    if (result.output.find("Working \r\n|\r\n") != std::string::npos) {
      EXPECT_TRUE(EndedWithReport(result, 57, "Device I/O error", 10200)) << when;
      searchRefused = true;
    }
  }
  EXPECT_TRUE(searchRefused) << "no limit left the search alone without a descriptor";
}

// A user who may not read the upload directory (or not even enter it) cannot tell
// whether an upload waits: the search meets a refusal, which is a write-protected disk,
// 70 "Permission denied".
TEST_F(Limited, AnUploadDirectoryTheUserMayNotReadIsADeviceError) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  if (!fs::exists(kSetpriv)) GTEST_SKIP() << "setpriv is not installed";
  fs::permissions(board.dir.path(),
                  fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  fs::permissions(board.Bbs(), fs::perms::all);
  // The other user runs copies of the two programs from a directory that every user can
  // reach: the build's tree may lie where only its owner may go (a clone in a private
  // directory), and korvan runs the korvan-command beside it.
  const TempDir programs;
  fs::permissions(programs.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
  for (const char* program : {"korvan", "korvan-command"}) {
    fs::copy_file(BuiltProgram(program), programs / program);
  }
  for (const fs::perms mode :
       {fs::perms::none, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec |
                             fs::perms::others_exec}) {
    fs::remove(board.Bbs("TEMP.BAT"));
    fs::permissions(board.dir / "e/UPLOAD", mode);
    const std::string when = "upload directory mode " + std::to_string(static_cast<int>(mode));
    const RunResult result = RunWith(kSetpriv,
                                     {"--reuid=" + std::to_string(kNobody),
                                      "--regid=" + std::to_string(kNobody), "--clear-groups"},
                                     programs / "korvan");
    EXPECT_TRUE(EndedWithReport(result, 70, "Permission denied", 10200)) << when;
    fs::permissions(board.dir / "e/UPLOAD", fs::perms::owner_all);
    ExpectUntouched(when);
  }
}

// Limits on the address space from the least that loads the program up to one that lets
// the whole run through: every run ends as designed. Below the least, the system's loader
// refuses to start the program at all (exit status 127), before any of korvan runs.
TEST_F(Limited, LittleAddressSpaceNeverAborts) {
#ifdef KORVAN_UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer needs a vast address space of its own";
#endif
  if (!fs::exists(kPrlimit)) GTEST_SKIP() << "prlimit is not installed";
  const auto runUnder = [&](long bytes) {
    fs::remove(board.Bbs("TEMP.BAT"));
    return RunWith(kPrlimit, {"--as=" + std::to_string(bytes), "--"});
  };
  const auto refusedByLoader = [](const RunResult& result) {
    return result.exitCode == 127 && result.output.empty() &&
           (result.errors.find("error while loading shared libraries") != std::string::npos ||
            result.errors.find("cannot allocate") != std::string::npos);
  };
  // Lower still, the kernel cannot even map the program's image: the exec ends the
  // process with SIGSEGV before a single instruction of it ran.
  const auto cannotStart = [&](const RunResult& result) {
    return refusedByLoader(result) ||
           (result.exitCode == 128 + SIGSEGV && result.output.empty() && result.errors.empty());
  };
  constexpr long kStep = 8 * 1024;
  long started = 1 << 20;
  while (started < (256L << 20) && cannotStart(runUnder(started))) started += 64 * 1024;
  const long least = std::max(1L << 20, started - 64 * 1024);
  int outOfMemory = 0;
  int reports = 0;
  for (long bytes = least; bytes < least + (3L << 20); bytes += kStep) {
    const RunResult result = runUnder(bytes);
    const std::string when = "under " + std::to_string(bytes) + " bytes";
    if (refusedByLoader(result) || (bytes < started && cannotStart(result))) continue;
    ASSERT_LT(result.exitCode, 128) << when << ": ended by a signal; " << result.errors;
    if (result.exitCode == 1 && result.output == "\r\nOut of memory\r\n") {
      ++outOfMemory;
      continue;
    }
    if (result.exitCode == 0) {
      EXPECT_EQ(ReadFile(board.Area("ABC") / "FOO.ZIP"), "foo") << when;
      break;  // the whole run went through
    }
    const std::optional<ReportSeen> report = ReportOf(result);
    ASSERT_TRUE(report) << when << ": exit status " << result.exitCode << ", output ending \""
                        << OutputEnd(result) << "\", errors " << result.errors;
    EXPECT_TRUE(EndedWithReport(result, result.exitCode, report->message, report->step)) << when;
    ++reports;
  }
  std::cout << "[ ends ] from " << least << " bytes: " << outOfMemory << " fatal reports, "
            << reports << " failure reports\n";
  EXPECT_GT(outOfMemory, 0) << "no limit ran out before the run's reports existed";
}

}  // namespace
}  // namespace korvan::test
