// The file probe: whether a normal file of a name exists, and its date.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "dossvc/FileProbe.h"
#include "tests/support/HostDrives.h"
#include "tests/support/StoredAttributes.h"

namespace korvan {
namespace {

using test::HostDrives;

// Each probe gets its own FileServices, so nothing held there carries over from one row to the
// next; only the host file system is shared.
ProbeAnswer Probed(host::FileSystem& system, const Text& path) {
  FileServices files(system);
  return ProbeFile(files, path);
}

// Takes the calendar year and month and converts them for struct tm, which counts years from 1900
// and months from 0: 1996, 6, 4 becomes 96, 5, 4. It must return void because ASSERT_EQ returns
// from the function it stands in.
void SetDate(const std::filesystem::path& file, int year, int month, int day) {
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  // Noon keeps the local date clear of midnight, and the -1 below lets mktime work out whether
  // summer time applies.
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class ProbeFileTest : public testing::Test {
 protected:
  void SetUp() override {
    SetDate(drives.dir.Write("UPLOAD/FOO.ZIP", "foo"), 1996, 6, 4);
    test::ChangeMode(drives.dir.Write("UPLOAD/READONLY.ZIP", ""), 0, S_IWUSR);
    // The hidden and the system file get their attributes through two different helpers, so the
    // rows that expect 2 for them cover both stored forms.
    test::StoreSambaAttributes(drives.dir.Write("UPLOAD/HIDDEN.ZIP", ""), test::kStoredHidden);
    test::StoreHexAttributes(drives.dir.Write("UPLOAD/SYSTEM.ZIP", ""), test::kStoredSystem);
    test::ChangeMode(drives.dir.Write("UPLOAD/EXEC.ZIP", ""), S_IXUSR | S_IXGRP | S_IXOTH);
    drives.dir.MakeDir("UPLOAD/FOLDER.ZIP");
    drives.dir.Write("UPLOAD/longfilename.zip", "");
  }
  HostDrives drives;
};

// The expected statuses are 0 for a match, 2 when the directory is there but holds no normal file
// of that name, 3 when the drive or directory cannot be reached, and 18 when a pattern finds
// nothing. "H*.ZIP" gives 18 because the one name it fits, HIDDEN.ZIP, is hidden.
TEST_F(ProbeFileTest, FindsNormalFilesByTheSearchRules) {
  struct Row {
    const char* rule;
    Text path;
    std::int16_t status;
  };
  // clang-format off
  const Row rows[] = {
      {"the exact name", "D:\\UPLOAD\\FOO.ZIP", 0},
      {"letters without regard to case", "d:\\upload\\foo.zip", 0},
      {"the name field's trailing blanks", "D:\\UPLOAD\\FOO.ZIP      ", 0},
      {"from the current directory", "UPLOAD\\FOO.ZIP", 0},
      {"a read-only file is normal", "D:\\UPLOAD\\READONLY.ZIP", 0},
      {"\"?\" is a wildcard", "D:\\UPLOAD\\F??.ZIP", 0},
      {"\"*\" is a wildcard", "D:\\UPLOAD\\*.ZIP", 0},
      {"the path is not folded to 8.3", "D:\\UPLOAD\\LONGFILENAME.ZIP", 0},
      {"execute bits mean nothing", "D:\\UPLOAD\\EXEC.ZIP", 0},
      {"a hidden file is not", "D:\\UPLOAD\\HIDDEN.ZIP", 2},
      {"a system file is not", "D:\\UPLOAD\\SYSTEM.ZIP", 2},
      {"a directory never is", "D:\\UPLOAD\\FOLDER.ZIP", 2},
      {"a missing file", "D:\\UPLOAD\\BAR.ZIP", 2},
      {"a path ending in a backslash", "D:\\UPLOAD\\", 2},
      {"a missing directory", "D:\\NOWHERE\\FOO.ZIP", 3},
      {"a drive without mapping", "Q:\\FOO.ZIP", 3},
      {"a pattern that matches no normal file", "D:\\UPLOAD\\H*.ZIP", 18},
  };
  // clang-format on
  for (const Row& row : rows)
    EXPECT_EQ(Probed(drives.files, row.path).probeStatus, row.status) << row.rule;
}

TEST_F(ProbeFileTest, GivesTheFoundFilesDateAndNoDateOtherwise) {
  const ProbeAnswer found = Probed(drives.files, "D:\\UPLOAD\\FOO.ZIP");
  EXPECT_EQ(found.probeStatus, 0);
  // Years count from 1980, so 1996 is 16 and, in the pattern test below, 2001 is 21.
  EXPECT_EQ(found.probeYear, 16);
  EXPECT_EQ(found.probeMonth, 6);
  EXPECT_EQ(found.probeDay, 4);
  // The missing file answers 2 and the empty path 0, yet neither has a date. Status 0 alone
  // therefore does not promise a usable date.
  for (const Text& path : {Text("D:\\UPLOAD\\BAR.ZIP"), Text("")}) {
    const ProbeAnswer dateless = Probed(drives.files, path);
    EXPECT_EQ(dateless.probeYear, 0);
    EXPECT_EQ(dateless.probeMonth, 0);
    EXPECT_EQ(dateless.probeDay, 0);
  }
}

TEST_F(ProbeFileTest, AnEmptyPathCountsAsFound) {
  EXPECT_EQ(Probed(drives.files, "").probeStatus, 0);
}

// AAA.ZIP is written after the files of SetUp but sorts before them, so the expected date shows
// that the first match does not follow the order of creation.
TEST_F(ProbeFileTest, APatternGivesTheDateOfItsFirstMatch) {
  SetDate(drives.dir.Write("UPLOAD/AAA.ZIP", ""), 2001, 12, 31);
  const ProbeAnswer found = Probed(drives.files, "D:\\UPLOAD\\*.ZIP");
  EXPECT_EQ(found.probeStatus, 0);
  EXPECT_EQ(found.probeYear, 21);
  EXPECT_EQ(found.probeMonth, 12);
  EXPECT_EQ(found.probeDay, 31);
}

TEST_F(ProbeFileTest, PathsLongerThan63CharactersAreSearched) {
  const std::string deep = "UPLOAD/" + std::string(40, 'd') + "/" + std::string(30, 'e');
  drives.dir.Write(deep + "/FOO.ZIP", "");
  // The path comes to 89 characters: 10 up to the first long directory, 40, a backslash, 30, and 8
  // for the file with its backslash. The directories are lower case on disk, so letter case is
  // ignored at each level.
  Text path = "D:\\UPLOAD\\" + std::string(40, 'D') + "\\" + std::string(30, 'E') + "\\FOO.ZIP";
  ASSERT_GT(path.size(), 63u);
  EXPECT_EQ(Probed(drives.files, path).probeStatus, 0);
}

// A drive that is not ready raises a failure, unlike an unmapped drive, which just answers 3.
TEST_F(ProbeFileTest, ADriveNotReadyEndsTheRunAgainstTheCallersSite) {
  FileServices files(drives.files);
  // The call to ProbeFile must stay exactly two lines below this one; a line put in between makes
  // the expected number wrong.
  const int line = __LINE__ + 2;
  try {
    (void)ProbeFile(files, "A:\\FOO.ZIP");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number, failure::kDiskNotReady);
    EXPECT_EQ(static_cast<int>(failure.where.line()), line);
  }
}

}  // namespace
}  // namespace korvan
