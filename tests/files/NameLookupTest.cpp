// How a DOS path finds its host file: component by component, letters without regard
// to case, the exact spelling first, then the first match in byte order.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/HostDrives.h"

namespace korvan::host {
namespace {

using test::HostDrives;
using test::ReadRest;

// The contents of the file the path opens, or "error N" with its reason.
std::string Opened(FileSystem& files, std::string_view path) {
  Result<OpenFile> file = files.Open(path, Access::kRead, Sharing::kDenyNone);
  if (!file.ok()) {
    if (file.error().device) return "device error " + std::to_string(file.error().device->code);
    return "error " + std::to_string(file.error().reason);
  }
  return ReadRest(file.value());
}

TEST(NameLookup, FindsTheHostEntryByComponents) {
  HostDrives drives;
  drives.dir.Write("Bbs/area/Files.bbs", "mixed");
  drives.dir.Write("Bbs/area/files.BBS", "other mixed");
  drives.dir.Write("Bbs/area/FILES.BBS", "capitals");
  drives.dir.Write("Bbs/area/readme", "lower");
  drives.dir.Write("Bbs/area/\x84rger.txt", "high byte");
  drives.dir.Write("Bbs/area/a+b", "invisible");
  drives.dir.Write("Bbs/area/long file name.text", "blanks");
  drives.dir.Write("Bbs/area/longfilename.text", "long");
  struct Row {
    const char* path;
    const char* opens;
  };
  // clang-format off
  const Row rows[] = {
      {"D:\\BBS\\AREA\\FILES.BBS", "capitals"},     // the exact spelling wins
      {"D:\\bbs\\Area\\files.BBS", "other mixed"},  // exact again
      {"D:\\BBS\\AREA\\files.bbs", "capitals"},     // no exact one: the first in byte order
      {"D:\\BBS\\AREA\\README", "lower"},
      {"d:/bbs/area/readme", "lower"},                 // "/" separates, d: is D:
      {"D:\\\\BBS\\\\AREA\\README", "lower"},          // empty components are skipped
      {"D:\\BBS\\.\\AREA\\..\\AREA\\README", "lower"},  // "." and ".."
      {"BBS\\AREA\\README", "lower"},                   // from the current directory
      {"D:BBS\\AREA\\README", "lower"},
      {"D:\\BBS\\AREA\\\x84RGER.TXT", "high byte"},
      {"D:\\BBS\\AREA\\\x8ERGER.TXT", "error 2"},  // bytes from 80h up compare exactly
      {"D:\\BBS\\AREA\\A+B", "error 2"},           // a name DOS cannot hold is not there
      {"D:\\BBS\\AREA\\LONG FILE NAME.TEXT", "error 2"},  // a host name with a blank is not there
      {"D:\\BBS\\AREA\\LONGFILENAME.TEXT", "long"},       // a long name by its own spelling
      {"D:\\BBS\\AREA\\README  ", "lower"},  // trailing blanks do not count
      {"D:\\BBS\\AREA\\README.", "lower"},   // nor does a lone dot
      {"D:\\BBS  \\AREA.\\README", "lower"},  // in any component
      {"D:\\BBS\\AREA\\FILES  .BBS ", "capitals"},
      {"D:\\BBS\\AREA\\MISSING", "error 2"},
      {"D:\\BBS\\NOWHERE\\README", "error 3"},
      {"D:\\BBS\\AREA\\README\\X", "error 3"},  // a file on the way
      {"D:\\..\\BBS\\AREA\\README", "error 3"},  // above the root
      {"Q:\\README", "error 3"},                 // a drive that does not exist
      {"1:\\README", "error 3"},
      {"A:\\README", "device error 2"},  // a drive not ready
      {"D:\\BBS\\AREA", "error 5"},      // a directory
      {"D:\\BBS\\AREA\\", "error 5"},
  };
  // clang-format on
  for (const Row& row : rows) EXPECT_EQ(Opened(drives.files, row.path), row.opens) << row.path;
}

TEST(NameLookup, HostNamesAreSeenInCodePage437) {
  HostDrives drives;
  drives.dir.Write("CAF\xC3\x89.ZIP", "utf-8");  // CAFÉ.ZIP
  drives.dir.Write(
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA.txt",
      "no 437");                                         // Łódź.txt
  drives.dir.Write("RAW\x90.TXT", "latin");              // not UTF-8
  drives.dir.Write("DIR\xC3\xA9/INSIDE.TXT", "inside");  // DIRé
  const std::pair<const char*, const char*> rows[] = {
      {"D:\\CAF\x90.ZIP", "utf-8"},
      {"D:\\caf\x90.zip", "utf-8"},
      {"D:\\CAF\x82.ZIP", "error 2"},      // é is not É: only a-z fold
      {"D:\\CAF\xC3\x89.ZIP", "error 2"},  // the host's bytes are no DOS name
      {"D:\\RAW\x90.TXT", "latin"},
      {"D:\\\x9D\xA2"
       "D\xA7.TXT",
       "error 2"},
      {"D:\\DIR\x82\\INSIDE.TXT", "inside"},
  };
  for (const auto& [path, opens] : rows) EXPECT_EQ(Opened(drives.files, path), opens) << path;
  std::vector<std::string> dosNames;
  std::vector<std::string> hostNames;
  SearchRecord record;
  for (Result<FoundFile> found = drives.files.FindFirst("D:\\*.*", 0, record); found.ok();
       found = drives.files.FindNext(record)) {
    dosNames.push_back(found.value().name);
    hostNames.push_back(found.value().hostName);
  }
  EXPECT_EQ(dosNames, (std::vector<std::string>{"CAF\x90.ZIP", "RAW\x90.TXT"}));
  EXPECT_EQ(hostNames, (std::vector<std::string>{"CAF\xC3\x89.ZIP", "RAW\x90.TXT"}));
}

TEST(NameLookup, TheCurrentDirectoryIsReachedByItsOwnSpelling) {
  test::TempDir dir;
  dir.Write("srv/board/FMS.DIR", "the current one");
  dir.Write("srv/BOARD/FMS.DIR", "its neighbour");
  FileSystem files(DriveMap(Environment({}, {"KORVAN_DRIVE_C=" + dir.path().string()}),
                            (dir / "srv/board").string()),
                   DosVersion{});
  EXPECT_EQ(files.CurrentDirectory(2), std::optional<std::string>("SRV\\BOARD"));
  for (const char* path : {"FMS.DIR", "C:FMS.DIR", "C:\\SRV\\BOARD\\FMS.DIR",
                           "\\srv\\board\\FMS.DIR", "..\\BOARD\\FMS.DIR"}) {
    EXPECT_EQ(Opened(files, path), "the current one") << path;
  }
}

TEST(NameLookup, ADriveOnAFileIsNotReadyEither) {
  HostDrives drives;
  const std::filesystem::path notADirectory = drives.dir.Write("floppy", "");
  FileSystem files(DriveMap(Environment({}, {"KORVAN_DRIVE_B=" + notADirectory.string()}),
                            drives.dir.path().string()),
                   DosVersion{});
  EXPECT_EQ(Opened(files, "B:\\X"), "device error 2");
}

TEST(NameLookup, ASymbolicLinkCountsAsWhatItPointsTo) {
  HostDrives drives;
  drives.dir.Write("real/DATA.TXT", "through a link");
  std::filesystem::create_directory_symlink(drives.dir / "real", drives.dir / "linked");
  std::filesystem::create_symlink(drives.dir / "real/DATA.TXT", drives.dir / "alias.txt");
  std::filesystem::create_symlink(drives.dir / "gone", drives.dir / "dangling.txt");
  EXPECT_EQ(Opened(drives.files, "D:\\LINKED\\DATA.TXT"), "through a link");
  EXPECT_EQ(Opened(drives.files, "D:\\ALIAS.TXT"), "through a link");
  EXPECT_EQ(Opened(drives.files, "D:\\DANGLING.TXT"), "error 2");
}

// A path is described by the names its directories list, whatever stands under the last
// one: a link to nothing is named as its directory spells it, like a file; a name not
// there, and one below a directory not there, as the path spells it.
TEST(NameLookup, APathIsDescribedByTheNamesItsDirectoriesList) {
  HostDrives drives;
  drives.dir.Write("Sub/Data.Txt", "");
  std::filesystem::create_symlink(drives.dir / "gone", drives.dir / "Sub/dangling.txt");
  const std::string root = drives.dir.path().string();
  const std::pair<const char*, std::string> rows[] = {
      {"D:\\SUB\\DATA.TXT", root + "/Sub/Data.Txt"},
      {"D:\\SUB\\DANGLING.TXT", root + "/Sub/dangling.txt"},
      {"D:\\SUB\\NEW.TXT", root + "/Sub/NEW.TXT"},
      {"D:\\NONE\\NEW.TXT", root + "/NONE/NEW.TXT"},
  };
  for (const auto& [dosPath, hostPath] : rows) {
    EXPECT_EQ(drives.files.DescribeHostPath(dosPath), std::optional<std::string>(hostPath))
        << dosPath;
  }
}

TEST(NameLookup, TheDirectoryIsReadOnceForManyLookups) {
  HostDrives drives;
  drives.dir.MakeDir("UPLOAD");
  for (int i = 0; i < 500; ++i) drives.dir.Write("UPLOAD/F" + std::to_string(i) + ".ZIP", "");
  // An old stamp: the index can be trusted from its first reading on.
  std::filesystem::last_write_time(
      drives.dir / "UPLOAD", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  std::filesystem::last_write_time(
      drives.dir.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  SearchRecord record;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 1000; ++i) {
      const std::string path = "D:\\UPLOAD\\F" + std::to_string(i) + ".ZIP   ";
      EXPECT_EQ(drives.files.FindFirst(path, 0, record).ok(), i < 500) << path;
    }
  }
  EXPECT_EQ(drives.files.directoryReadings(), 2u);  // D:\ and D:\UPLOAD
  drives.files.ForgetDirectories();
  EXPECT_TRUE(drives.files.FindFirst("D:\\UPLOAD\\F1.ZIP", 0, record).ok());
  EXPECT_EQ(drives.files.directoryReadings(), 4u);
}

TEST(NameLookup, ChangesMadeByOtherProgramsAreSeen) {
  HostDrives drives;
  drives.dir.Write("UPLOAD/OLD.ZIP", "");
  SearchRecord record;
  EXPECT_EQ(drives.files.FindFirst("D:\\UPLOAD\\NEW.ZIP", 0, record).error().reason, 2);
  EXPECT_TRUE(drives.files.FindFirst("D:\\UPLOAD\\OLD.ZIP", 0, record).ok());
  // Made at once, within the same tick of the file system's clock as the reading.
  drives.dir.Write("UPLOAD/NEW.ZIP", "");
  std::filesystem::remove(drives.dir / "UPLOAD/OLD.ZIP");
  EXPECT_TRUE(drives.files.FindFirst("D:\\UPLOAD\\NEW.ZIP", 0, record).ok());
  EXPECT_EQ(drives.files.FindFirst("D:\\UPLOAD\\OLD.ZIP", 0, record).error().reason, 2);
  // A directory on the way renamed, and the drive's own directory removed.
  std::filesystem::rename(drives.dir / "UPLOAD", drives.dir / "MOVED");
  EXPECT_EQ(drives.files.FindFirst("D:\\UPLOAD\\NEW.ZIP", 0, record).error().reason, 3);
  EXPECT_TRUE(drives.files.FindFirst("D:\\MOVED\\NEW.ZIP", 0, record).ok());
  test::TempDir other;
  other.Write("SUB/X.TXT", "");
  FileSystem files(DriveMap(Environment({}, {"KORVAN_DRIVE_E=" + (other / "SUB").string()}),
                            other.path().string()),
                   DosVersion{});
  EXPECT_TRUE(files.FindFirst("E:\\X.TXT", 0, record).ok());
  std::filesystem::remove_all(other / "SUB");
  const Result<FoundFile> gone = files.FindFirst("E:\\X.TXT", 0, record);
  ASSERT_FALSE(gone.ok());
  ASSERT_TRUE(gone.error().device.has_value());
  EXPECT_EQ(gone.error().device->code, device::kNotReady);
}

// An empty file, with the directories on the way.
void Put(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  test::WriteFile(file, "");
}

// Every change that could make a known index wrong, made after the indexes were read:
// in the directory itself, to a directory on the way, and above the drive's directory.
TEST(NameLookup, EveryChangeOnThePathIsSeen) {
  struct Case {
    const char* what;
    void (*change)(const std::filesystem::path& top);
    int reason;  // of the search for D:\UPLOAD\NEW.ZIP; 0 found
  };
  const Case cases[] = {
      {"an upload arrives", [](const auto& top) { Put(top / "drive/UPLOAD/NEW.ZIP"); }, 0},
      {"another program adds an upload",
       [](const auto& top) {
         const std::string command = "touch '" + (top / "drive/UPLOAD/NEW.ZIP").string() + "'";
         ASSERT_EQ(std::system(command.c_str()), 0);
       },
       0},
      {"an upload arrives by a rename",
       [](const auto& top) {
         Put(top / "NEW.ZIP");
         std::filesystem::rename(top / "NEW.ZIP", top / "drive/UPLOAD/NEW.ZIP");
       },
       0},
      {"the directory is replaced by another",
       [](const auto& top) {
         Put(top / "other/NEW.ZIP");
         std::filesystem::rename(top / "drive/UPLOAD", top / "drive/OLD");
         std::filesystem::rename(top / "other", top / "drive/UPLOAD");
       },
       0},
      {"the drive's directory is replaced by another",
       [](const auto& top) {
         Put(top / "other/UPLOAD/NEW.ZIP");
         std::filesystem::rename(top / "drive", top / "old");
         std::filesystem::rename(top / "other", top / "drive");
       },
       0},
      {"a directory above the drive's directory is replaced by another",
       [](const auto& top) {
         Put(top / "other/drive/UPLOAD/NEW.ZIP");
         std::filesystem::rename(top, top.string() + ".old");
         std::filesystem::rename(top.string() + ".old/other", top);
       },
       0},
      {"the directory is taken away",
       [](const auto& top) { std::filesystem::remove_all(top / "drive/UPLOAD"); }, 3},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::filesystem::path top = dir / "top";
    dir.Write("top/drive/UPLOAD/OLD.ZIP", "");
    FileSystem files(DriveMap(Environment({}, {"KORVAN_DRIVE_D=" + (top / "drive").string()}),
                              dir.path().string()),
                     DosVersion{});
    SearchRecord record;
    ASSERT_TRUE(files.FindFirst("D:\\UPLOAD\\OLD.ZIP", 0, record).ok()) << c.what;
    EXPECT_EQ(files.FindFirst("D:\\UPLOAD\\NEW.ZIP", 0, record).error().reason, 2) << c.what;
    c.change(top);
    const Result<FoundFile> found = files.FindFirst("D:\\UPLOAD\\NEW.ZIP", 0, record);
    EXPECT_EQ(found.ok() ? 0 : found.error().reason, c.reason) << c.what;
    std::filesystem::remove_all(top.string() + ".old");
  }
}

// Changes beside the path, in the directories above the drive's directory, do not make
// the indexes be read again.
TEST(NameLookup, ChangesBesideThePathCostNoReading) {
  test::TempDir dir;
  dir.Write("drive/UPLOAD/OLD.ZIP", "");
  // Settled: an index read right after its directory changed is read again at each check.
  for (const char* changed : {"drive", "drive/UPLOAD"}) {
    std::filesystem::last_write_time(
        dir / changed, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  FileSystem files(DriveMap(Environment({}, {"KORVAN_DRIVE_D=" + (dir / "drive").string()}),
                            dir.path().string()),
                   DosVersion{});
  SearchRecord record;
  ASSERT_TRUE(files.FindFirst("D:\\UPLOAD\\OLD.ZIP", 0, record).ok());
  const std::size_t readings = files.directoryReadings();
  for (int i = 0; i < 20; ++i) {
    dir.Write("beside" + std::to_string(i), "");
    EXPECT_EQ(files.FindFirst("D:\\UPLOAD\\NEW.ZIP", 0, record).error().reason, 2);
  }
  EXPECT_EQ(files.directoryReadings(), readings);
}

// A search by the indexes as read, as the scan makes it, misses an upload that arrived
// after its directory was read (a later run finds it) and reads nothing for it; an upload
// that went meanwhile is met by the look at the file itself; one the program moved
// itself shows as moved.
TEST(NameLookup, ASearchByTheIndexesAsReadMissesAnArrivalAndMeetsADeparture) {
  test::TempDir dir;
  dir.Write("drive/UPLOAD/OLD.ZIP", "");
  dir.Write("drive/UPLOAD/GOES.ZIP", "");
  dir.Write("drive/UPLOAD/MINE.ZIP", "");
  FileSystem files(DriveMap(Environment({}, {"KORVAN_DRIVE_D=" + (dir / "drive").string()}),
                            dir.path().string()),
                   DosVersion{});
  SearchRecord record;
  const auto reason = [&](const char* path, Freshness freshness) {
    const Result<FoundFile> found = files.FindFirst(path, 0, record, nullptr, freshness);
    return found.ok() ? 0 : found.error().reason;
  };
  ASSERT_EQ(reason("D:\\UPLOAD\\OLD.ZIP", Freshness::kAsRead), 0);
  const std::size_t readings = files.directoryReadings();

  dir.Write("drive/UPLOAD/NEW.ZIP", "");
  std::filesystem::remove(dir / "drive/UPLOAD/GOES.ZIP");
  std::filesystem::rename(dir / "drive/UPLOAD/MINE.ZIP", dir / "drive/MINE.ZIP");
  files.NoteMoved((dir / "drive/UPLOAD").string(), "MINE.ZIP", (dir / "drive").string(),
                  "MINE.ZIP");
  EXPECT_EQ(reason("D:\\UPLOAD\\NEW.ZIP", Freshness::kAsRead), 2);
  EXPECT_EQ(reason("D:\\UPLOAD\\GOES.ZIP", Freshness::kAsRead), 2);
  EXPECT_EQ(reason("D:\\UPLOAD\\MINE.ZIP", Freshness::kAsRead), 2);
  EXPECT_EQ(reason("D:\\MINE.ZIP", Freshness::kAsRead), 0);
  EXPECT_EQ(files.directoryReadings(), readings);
  // Asked for as known, the missing name is looked for again.
  EXPECT_EQ(reason("D:\\UPLOAD\\NEW.ZIP", Freshness::kKnown), 0);
}

}  // namespace
}  // namespace korvan::host
