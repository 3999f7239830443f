// Real faults of the disks under a whole run: a full disk, a read-only file system, read-only
// and locked files, a drive that is not ready. Each ends the run with its designed report,
// and the tree keeps its invariants: nothing is moved, nothing is lost, every FILES.BBS
// holds its old bytes and then whole lines.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "tests/faults/FaultBoard.h"
#include "tests/support/HeldLock.h"
#include "tests/support/HostDrives.h"
#include "tests/support/SmallFileSystem.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKiB = 1024;

// A board with a fault set up on it; what holds the fault lives as long as the run.
struct FaultSite {
  BoardTree board;
  std::optional<SmallFileSystem> tmpfs;
  std::optional<ReadOnlyBindMount> bind;
  std::optional<HeldLock> lock;
  std::optional<rlim_t> fileSizeLimit;
};

// Sets up a part of the fault; an empty text, or why this host cannot have it.
using Arrange = std::function<std::string(FaultSite&)>;

std::string Nothing(FaultSite&) {
  return {};
}

Arrange MountTmpfs(std::string_view relative, std::size_t bytes, std::size_t inodes) {
  return [=](FaultSite& site) -> std::string {
    site.tmpfs.emplace(bytes, inodes, site.board.dir / relative);
    if (!site.tmpfs->mounted()) return "mounting a tmpfs needs root";
    fs::create_directories(site.board.Area(""));  // D:\DOWNLOAD, when D: is the tmpfs
    std::cout << "[ fault ] a tmpfs of " << bytes / kKiB << " KiB and " << inodes << " inodes on "
              << relative << "\n";
    return {};
  };
}

std::string RemountReadOnly(FaultSite& site) {
  return site.tmpfs->RemountReadOnly() ? "" : "the tmpfs cannot be made read-only";
}

Arrange BindReadOnly(std::string_view relative) {
  return [=](FaultSite& site) -> std::string {
    site.bind.emplace(site.board.dir / relative);
    if (!site.bind->mounted()) return "a read-only bind mount needs root";
    std::cout << "[ fault ] " << relative << " bound read-only onto itself\n";
    return {};
  };
}

// Writes into the current directory until its file system has no room left.
std::string FillUpBbs(FaultSite& site) {
  const int fd = ::open(site.board.Bbs("FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string block(512, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
  return {};
}

// A file-size limit on korvan; FILES.BBS of A00 already lacks `room` bytes of reaching it.
Arrange LimitFileSize(rlim_t limit, std::optional<std::size_t> filesBbsRoom) {
  return [=](FaultSite& site) -> std::string {
    site.fileSizeLimit = limit;
    if (filesBbsRoom) {
      std::string old = OldFilesBbs("A00");
      const std::string line = "OLD.ZIP       an upload of an earlier day\r\n";
      while (old.size() + line.size() <= limit - *filesBbsRoom) old += line;
      old.resize(limit - *filesBbsRoom, ' ');
      WriteFile(site.board.Area("A00") / "FILES.BBS", old);
    }
    std::cout << "[ fault ] a file-size limit (RLIMIT_FSIZE) of " << limit << " bytes\n";
    return {};
  };
}

Arrange ClearWriteBit(std::string_view relative) {
  return [=](FaultSite& site) -> std::string {
    const fs::path file = site.board.dir / relative;
    if (!fs::exists(file)) WriteFile(file, "REM left over\r\n");
    ChangeMode(file, 0, S_IWUSR);
    return {};
  };
}

Arrange LockWithFlock(std::string_view relative) {
  return [=](FaultSite& site) -> std::string {
    const fs::path file = site.board.dir / relative;
    if (!fs::exists(file)) WriteFile(file, "REM left over\r\n");
    site.lock.emplace(file);
    return {};
  };
}

Arrange DriveOnMissingDirectory(char letter) {
  return [=](FaultSite& site) -> std::string {
    site.board.environment[std::string("KORVAN_DRIVE_") + letter] =
        (site.board.dir / "no-such-directory").string();
    return {};
  };
}

std::string WithBatchFileLeftOver(FaultSite& site) {
  WriteFile(site.board.Bbs("TEMP.BAT"), "REM left over\r\n");
  return {};
}

std::string WithoutOldFilesBbs(FaultSite& site) {
  for (const auto& area : fs::directory_iterator(site.board.Area(""))) {
    fs::remove(area.path() / "FILES.BBS");
  }
  return {};
}

Arrange Both(Arrange first, Arrange second) {
  return [=](FaultSite& site) {
    const std::string skip = first(site);
    return skip.empty() ? second(site) : skip;
  };
}

struct Fault {
  const char* name;
  Arrange beforeLaying;  // under the board's files
  Arrange afterLaying;   // over them
  int number;
  const char* message;
  int step;
  bool midScan;  // the fault strikes after FILES.BBS lines were appended
  int entries = 2000;
  bool listingOnE = false;
};

// clang-format off
const Fault kFaults[] = {
    {"DiskFullUnderFilesBbsOnATmpfs", MountTmpfs("d", 64 * kKiB, 64), Nothing, 61, "Disk full", 10200, true},
    {"DiskFullUnderFilesBbsByTheFileSizeLimit", Nothing, LimitFileSize(64 * kKiB, 300), 61, "Disk full", 10200, true},
    {"FilesBbsAlreadyAtTheFileSizeLimit", Nothing, LimitFileSize(64 * kKiB, 0), 61, "Disk full", 10200, true},
    {"DiskFullUnderTheBatchFileOnATmpfs", MountTmpfs("bbs", 16 * kKiB, 16), Nothing, 61, "Disk full", 10200, true, 2000, true},
    {"DiskFullUnderTheBatchFileByTheFileSizeLimit", Nothing, LimitFileSize(4 * kKiB, std::nullopt), 61, "Disk full", 10200, true},
    {"DiskFullWhenTheBatchFileIsClosed", Nothing, Both(WithoutOldFilesBbs, LimitFileSize(128, std::nullopt)), 61, "Disk full", 10300, true, 5},
    {"NoRoomForTheBatchFilesFirstLine", MountTmpfs("bbs", 8 * kKiB, 16), FillUpBbs, 61, "Disk full", 10100, false, 20, true},
    {"NoDirectoryEntryForTheBatchFile", MountTmpfs("bbs", 64 * kKiB, 2), Nothing, 67, "Too many files", 10100, false, 20, true},
    {"DownloadTreeOnAReadOnlyTmpfs", MountTmpfs("d", 1024 * kKiB, 256), RemountReadOnly, 70, "Permission denied", 10200, false},
    {"DownloadTreeOnAReadOnlyBindMount", Nothing, BindReadOnly("d"), 70, "Permission denied", 10200, false},
    {"CurrentDirectoryOnAReadOnlyTmpfs", MountTmpfs("bbs", 1024 * kKiB, 256), RemountReadOnly, 70, "Permission denied", 10100, false},
    {"CurrentDirectoryOnAReadOnlyBindMountWithABatchFileLeftOver", Nothing, Both(WithBatchFileLeftOver, BindReadOnly("bbs")), 70, "Permission denied", 10100, false},
    {"ReadOnlyFilesBbs", Nothing, ClearWriteBit("d/DOWNLOAD/A00/FILES.BBS"), 75, "Path/File access error", 10200, true},
    {"ReadOnlyTempBat", Nothing, ClearWriteBit("bbs/TEMP.BAT"), 75, "Path/File access error", 10100, false},
    {"FilesBbsLockedByFlock", Nothing, LockWithFlock("d/DOWNLOAD/A00/FILES.BBS"), 70, "Permission denied", 10200, true},
    {"TempBatLockedByFlock", Nothing, LockWithFlock("bbs/TEMP.BAT"), 70, "Permission denied", 10100, false},
    {"DownloadDriveOnAMissingDirectory", Nothing, DriveOnMissingDirectory('D'), 71, "Disk not ready", 10200, false},
    {"UploadDriveOnAMissingDirectory", Nothing, DriveOnMissingDirectory('E'), 71, "Disk not ready", 10200, false},
};
// clang-format on

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.name;
}

class DiskFault : public ::testing::TestWithParam<Fault> {};

TEST_P(DiskFault, EndsWithItsReportAndKeepsTheTreeWhole) {
  const Fault& fault = GetParam();
  FaultSite site;
  site.board.environment.erase("COMSPEC");  // the bundled interpreter, were the batch run
  if (const std::string skip = fault.beforeLaying(site); !skip.empty()) GTEST_SKIP() << skip;
  PlanShape shape;
  shape.entries = fault.entries;
  const UploadPlan plan(shape);
  if (fault.listingOnE) {
    Lay(site.board, plan, site.board.dir / "e/FMS.DIR", "E:\\FMS.DIR");
  } else {
    Lay(site.board, plan);
  }
  if (const std::string skip = fault.afterLaying(site); !skip.empty()) GTEST_SKIP() << skip;
  const TreeInvariants invariants(site.board, plan);

  RunOptions options = InBbs(site.board);
  options.fileSizeLimit = site.fileSizeLimit;
  options.measurePeakMemory = true;
  const RunResult result = RunProgram(BuiltProgram("korvan"), {}, options);

  EXPECT_TRUE(EndedWithReport(result, fault.number, fault.message, fault.step));
  const TreeState state = invariants.Examine();
  EXPECT_TRUE(state.broken.empty()) << Described(state);
  EXPECT_EQ(state.filed, 0) << "the batch file ran";
  EXPECT_EQ(state.appendedLines > 0, fault.midScan) << state.appendedLines << " lines appended";
  EXPECT_GT(result.peakMemoryKiB, 0);
  EXPECT_LT(result.peakMemoryKiB, 64 * 1024);
}

// The batch runs, and its moves across file systems fill the download tree: a copy
// that finds no room is taken away again, and its upload stays waiting.
TEST(DiskFullUnderAMove, TheUploadsThatFindNoRoomStayWaitingWhole) {
  FaultSite site;
  site.board.environment.erase("COMSPEC");
  if (const std::string skip = MountTmpfs("d", 1024 * kKiB, 64)(site); !skip.empty()) {
    GTEST_SKIP() << skip;
  }
  PlanShape shape;
  shape.entries = 6;
  shape.waitingCycle = 1;
  shape.waitingInCycle = 1;
  shape.uploadBytes = 300 * kKiB;
  const UploadPlan plan(shape);
  Lay(site.board, plan);
  const TreeInvariants invariants(site.board, plan);
  const RunResult result = RunProgram(BuiltProgram("korvan"), {}, InBbs(site.board));
  EXPECT_EQ(result.exitCode, 2) << "the interpreter failed: work was left undone";
  EXPECT_NE(result.errors.find(" ended with exit status 1 running TEMP.BAT"), std::string::npos)
      << result.errors;
  EXPECT_NE(result.output.find("[Disk full]\r\n"), std::string::npos) << OutputEnd(result);
  const TreeState state = invariants.Examine();
  EXPECT_TRUE(state.broken.empty()) << Described(state);
  EXPECT_GT(state.filed, 0);
  EXPECT_GT(state.waiting, 0);
  EXPECT_EQ(state.appendedLines, 6);
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvan::test
