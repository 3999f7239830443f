// The directory search: normal files only unless the attributes admit more, DOS
// wildcards, trailing blanks, the attributes stored beside a file, and the DOS date and
// time of the file found.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "tests/support/HostDrives.h"
#include "tests/support/StoredAttributes.h"

namespace korvan::host {
namespace {

using test::ChangeMode;
using test::HostDrives;

void MakeUploads(const HostDrives& drives) {
  drives.dir.Write("UPLOAD/FOO.ZIP", "foo");
  ChangeMode(drives.dir.Write("UPLOAD/RO.ZIP", ""), 0, S_IWUSR | S_IWGRP | S_IWOTH);
  test::StoreHexAttributes(drives.dir.Write("UPLOAD/HIDDEN.ZIP", ""), test::kStoredHidden);
  test::StoreSambaAttributes(drives.dir.Write("UPLOAD/SYSTEM.ZIP", ""), test::kStoredSystem);
  // Execute bits mean nothing: a file copied from a FAT or NTFS volume keeps 0755 or 0777.
  ChangeMode(drives.dir.Write("UPLOAD/RUN.ZIP", ""), S_IXUSR | S_IXGRP | S_IXOTH);
  drives.dir.MakeDir("UPLOAD/DIR.ZIP");
  drives.dir.Write("UPLOAD/lower.zip", "");
  drives.dir.Write("UPLOAD/a+b.zip", "");
}

// "found NAME", or "status N".
std::string Searched(FileSystem& files, std::string_view path, std::uint8_t attributes = 0) {
  SearchRecord record;
  const Result<FoundFile> found = files.FindFirst(path, attributes, record);
  if (found.ok()) return "found " + found.value().name;
  return "status " + std::to_string(found.error().reason);
}

// The same for a search that opens the file it finds by a plain name: "found NAME, held"
// when the search holds it open, and that it is the very file named.
std::string SearchedAndHeld(FileSystem& files, std::string_view path,
                            const std::filesystem::path& hostFile = {}) {
  SearchRecord record;
  HeldFile held;
  const Result<FoundFile> found = files.FindFirst(path, 0, record, &held);
  if (!found.ok()) {
    EXPECT_FALSE(held.held()) << path;
    return "status " + std::to_string(found.error().reason);
  }
  if (!held.held()) return "found " + found.value().name;
  struct stat named {};
  EXPECT_EQ(::stat(hostFile.c_str(), &named), 0) << path;
  EXPECT_EQ(named.st_ino, held.info().inode) << path;
  return "found " + found.value().name + ", held";
}

// Every name a search gives, in its order.
std::vector<std::string> AllFound(FileSystem& files, std::string_view path,
                                  std::uint8_t attributes) {
  std::vector<std::string> names;
  SearchRecord record;
  Result<FoundFile> found = files.FindFirst(path, attributes, record);
  while (found.ok()) {
    names.push_back(found.value().name);
    found = files.FindNext(record);
  }
  EXPECT_EQ(found.error().reason, reason::kNoMoreFiles);
  return names;
}

TEST(FileSearch, FindsNormalFilesByName) {
  HostDrives drives;
  MakeUploads(drives);
  struct Row {
    const char* path;
    const char* result;
  };
  // clang-format off
  const Row rows[] = {
      {"D:\\UPLOAD\\FOO.ZIP", "found FOO.ZIP"},
      {"D:\\UPLOAD\\foo.zip", "found FOO.ZIP"},
      {"D:\\UPLOAD\\FOO.ZIP      ", "found FOO.ZIP"},  // trailing blanks do not count
      {"D:\\UPLOAD\\LOWER.ZIP", "found lower.zip"},
      {"D:\\UPLOAD\\RO.ZIP", "found RO.ZIP"},       // read-only is normal
      {"D:\\UPLOAD\\RUN.ZIP", "found RUN.ZIP"},
      {"D:\\UPLOAD\\HIDDEN.ZIP", "status 2"},
      {"D:\\UPLOAD\\SYSTEM.ZIP", "status 2"},
      {"D:\\UPLOAD\\DIR.ZIP", "status 2"},          // directories never
      {"D:\\UPLOAD\\NONE.ZIP", "status 2"},
      {"D:\\UPLOAD\\", "status 2"},                 // no name at all
      {"D:\\UPLOAD\\NONE\\FOO.ZIP", "status 3"},
      {"D:\\UPLOAD\\FOO.ZIP\\X", "status 3"},
      {"Q:\\FOO.ZIP", "status 3"},
      {"D:\\UPLOAD\\F*.ZIP", "found FOO.ZIP"},
      {"D:\\UPLOAD\\?OO.Z?P", "found FOO.ZIP"},
      {"D:\\UPLOAD\\*.ARC", "status 18"},           // a pattern that matches nothing
      {"D:\\UPLOAD\\H*.ZIP", "status 18"},          // only a hidden file matches
      {"D:\\UPLOAD\\*", "status 18"},               // only names without an extension
  };
  // clang-format on
  for (const Row& row : rows) EXPECT_EQ(Searched(drives.files, row.path), row.result) << row.path;
}

// A scan's searches by the directories as read, in a directory it searched before, find
// what a search by name finds: each form of a name, a pattern, a directory, a name the
// directory lacks, one that names no file at all, and the search's record left as that
// search leaves it.
TEST(FileSearch, ASearchAsReadInADirectorySearchedBeforeFindsWhatASearchByNameFinds) {
  HostDrives asRead;
  MakeUploads(asRead);
  FileSystem byName(DriveMap(Environment({}, {"KORVAN_DRIVE_D=" + asRead.dir.path().string()}),
                             asRead.dir.path().string()),
                    DosVersion{});
  const auto shown = [](FileSystem& files, std::string_view path, Freshness freshness) {
    SearchRecord record;
    const Result<FoundFile> found = files.FindFirst(path, 0, record, nullptr, freshness);
    if (!found.ok()) return "status " + std::to_string(found.error().reason);
    const Result<FoundFile> next = files.FindNext(record);
    return "found " + found.value().name + " in " + record.directory + ", then " +
           (next.ok() ? next.value().name : "status " + std::to_string(next.error().reason));
  };
  const char* const paths[] = {
      "D:\\UPLOAD\\FOO.ZIP",
      "D:\\UPLOAD\\foo.zip",
      "D:\\UPLOAD\\FOO.ZIP      ",
      "D:\\UPLOAD\\FOO  .ZIP  ",
      "D:\\UPLOAD\\LOWER.ZIP",
      "D:\\UPLOAD\\RO.ZIP",
      "D:\\UPLOAD\\HIDDEN.ZIP",
      "D:\\UPLOAD\\DIR.ZIP",
      "D:\\UPLOAD\\NONE.ZIP",
      "D:\\UPLOAD\\",
      "D:\\UPLOAD\\.",
      "D:\\UPLOAD\\..",
      "D:\\UPLOAD\\F*.ZIP",
      "D:\\UPLOAD\\R?.ZIP",
      "D:\\UPLOAD\\*.ARC",
      "D:\\UPLOAD\\FOO.ZIP.",
      "D:\\UPLOAD\\A+B.ZIP",
      "D:\\UPLOAD\\FOO.ZIP\\X",
  };
  ASSERT_EQ(shown(asRead.files, paths[0], Freshness::kAsRead),
            "found FOO.ZIP in " + (asRead.dir / "UPLOAD").string() + ", then status 18");
  for (int round = 0; round < 2; ++round) {
    for (const char* path : paths) {
      EXPECT_EQ(shown(asRead.files, path, Freshness::kAsRead),
                shown(byName, path, Freshness::kKnown))
          << path << ", round " << round;
    }
  }
}

// A search for a file that is read next opens a name its directory lists as a regular
// file, and finds exactly what the search by name finds: never a file gone since the
// directory was read, nor a fifo put in its place (and it never waits on one).
TEST(FileSearch, ASearchThatOpensWhatItFindsFindsWhatTheSearchByNameFinds) {
  HostDrives drives;
  MakeUploads(drives);
  drives.dir.Write("UPLOAD/GONE.ZIP", "");
  drives.dir.Write("UPLOAD/FIFO.ZIP", "");
  const auto upload = [&](const char* name) { return drives.dir / "UPLOAD" / name; };
  // clang-format off
  EXPECT_EQ(SearchedAndHeld(drives.files, "D:\\UPLOAD\\FOO.ZIP", upload("FOO.ZIP")), "found FOO.ZIP, held");
  EXPECT_EQ(SearchedAndHeld(drives.files, "D:\\UPLOAD\\LOWER.ZIP  ", upload("lower.zip")), "found lower.zip, held");
  EXPECT_EQ(SearchedAndHeld(drives.files, "D:\\UPLOAD\\RO.ZIP", upload("RO.ZIP")), "found RO.ZIP, held");
  EXPECT_EQ(SearchedAndHeld(drives.files, "D:\\UPLOAD\\HIDDEN.ZIP"), "status 2");
  EXPECT_EQ(SearchedAndHeld(drives.files, "D:\\UPLOAD\\SYSTEM.ZIP"), "status 2");
  EXPECT_EQ(SearchedAndHeld(drives.files, "D:\\UPLOAD\\DIR.ZIP"), "status 2");
  EXPECT_EQ(SearchedAndHeld(drives.files, "D:\\UPLOAD\\NONE.ZIP"), "status 2");
  // A pattern is searched as ever, and holds nothing.
  EXPECT_EQ(SearchedAndHeld(drives.files, "D:\\UPLOAD\\R?.ZIP"), "found RO.ZIP");
  // clang-format on

  // The directory was read above; the names change behind the index's back.
  ASSERT_EQ(::unlink(upload("GONE.ZIP").c_str()), 0);
  ASSERT_EQ(::unlink(upload("FIFO.ZIP").c_str()), 0);
  ASSERT_EQ(::mkfifo(upload("FIFO.ZIP").c_str(), 0644), 0);
  EXPECT_EQ(SearchedAndHeld(drives.files, "D:\\UPLOAD\\GONE.ZIP"), "status 2");
  EXPECT_EQ(SearchedAndHeld(drives.files, "D:\\UPLOAD\\FIFO.ZIP"), "status 2");
  EXPECT_EQ(Searched(drives.files, "D:\\UPLOAD\\FIFO.ZIP"), "status 2");
}

TEST(FileSearch, APatternGivesItsMatchesInByteOrder) {
  HostDrives drives;
  MakeUploads(drives);
  EXPECT_EQ(AllFound(drives.files, "D:\\UPLOAD\\*.ZIP", 0),
            (std::vector<std::string>{"FOO.ZIP", "RO.ZIP", "RUN.ZIP", "lower.zip"}));
  EXPECT_EQ(AllFound(drives.files, "D:\\UPLOAD\\*.*",
                     attribute::kHidden | attribute::kSystem | attribute::kDirectory),
            (std::vector<std::string>{"DIR.ZIP", "FOO.ZIP", "HIDDEN.ZIP", "RO.ZIP", "RUN.ZIP",
                                      "SYSTEM.ZIP", "lower.zip"}));
  EXPECT_EQ(AllFound(drives.files, "D:\\UPLOAD\\*.*", attribute::kHidden),
            (std::vector<std::string>{"FOO.ZIP", "HIDDEN.ZIP", "RO.ZIP", "RUN.ZIP", "lower.zip"}));
}

TEST(FileSearch, TheStoredAttributesOfAFileAreReadInBothOfSambasForms) {
  HostDrives drives;
  const std::filesystem::path file = drives.dir.Write("UPLOAD/FILE.ZIP", "");
  struct Row {
    const char* what;
    std::vector<std::uint8_t> value;
    std::uint8_t attributes;
  };
  const auto text = [](std::string_view bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  std::vector<std::uint8_t> cut = test::SambaBinaryValue(test::kStoredHidden);
  cut.resize(15);
  const std::vector<Row> rows = {
      {"hexadecimal", text("0x2"), attribute::kHidden},
      {"hexadecimal with a NUL", text(std::string_view("0x4\0", 4)), attribute::kSystem},
      {"hexadecimal, archive bit", text("0x27"),
       attribute::kReadOnly | attribute::kHidden | attribute::kSystem},
      {"hexadecimal in capitals", text("0x0A"), attribute::kHidden},
      {"hexadecimal, no digits", text("0x"), 0},
      {"hexadecimal, a stray byte", text("0x2g"), 0},
      {"binary, version 5", test::SambaBinaryValue(test::kStoredHidden), attribute::kHidden},
      {"binary, version 4", test::SambaBinaryValue(test::kStoredSystem, 4), attribute::kSystem},
      {"binary, version 3", test::SambaBinaryValue(test::kStoredReadOnly, 3), attribute::kReadOnly},
      {"binary, version 2", test::SambaBinaryValue(test::kStoredHidden, 2), 0},
      {"binary, version 6", test::SambaBinaryValue(test::kStoredHidden, 6), 0},
      {"binary, cut short", cut, 0},
      {"empty", {}, 0},
  };
  for (const Row& row : rows) {
    test::SetAttributeValue(file, "user.DOSATTRIB", row.value);
    SearchRecord record;
    const Result<FoundFile> found = drives.files.FindFirst(
        "D:\\UPLOAD\\FILE.ZIP", attribute::kHidden | attribute::kSystem, record);
    ASSERT_TRUE(found.ok()) << row.what;
    EXPECT_EQ(found.value().attributes, row.attributes) << row.what;
  }
}

TEST(FileSearch, TellsTheAttributesSizeDateAndTimeOfTheFileFound) {
  HostDrives drives;
  MakeUploads(drives);
  struct tm local {};
  local.tm_year = 1996 - 1900;
  local.tm_mon = 6 - 1;
  local.tm_mday = 4;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (drives.dir / "UPLOAD/FOO.ZIP").c_str(), times, 0), 0);
  SearchRecord record;
  const Result<FoundFile> found = drives.files.FindFirst("D:\\UPLOAD\\FOO.ZIP", 0, record);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value().dosDate, (16 << 9) | (6 << 5) | 4);
  EXPECT_EQ(found.value().dosTime, (13 << 11) | (45 << 5) | 15);
  EXPECT_EQ(found.value().size, 3);
  EXPECT_EQ(found.value().attributes, 0);
  const Result<FoundFile> readOnly = drives.files.FindFirst("D:\\UPLOAD\\RO.ZIP", 0, record);
  ASSERT_TRUE(readOnly.ok());
  EXPECT_EQ(readOnly.value().attributes, attribute::kReadOnly);
}

TEST(FileSearch, DatesOutsideTheDosYearsAreKeptWithinThem) {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  DosDateTime(0, date, time);  // 1970
  EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
  DosDateTime(std::int64_t{1} << 40, date, time);  // far beyond 2107
  EXPECT_EQ(date >> 9, 127);
}

// A scan's searches by the directories as read, in a directory large enough to be looked
// ahead in, find each file as a search that looks for itself finds it: the same name,
// attributes (read-only, hidden, system), size and date, and the same refusals of
// hidden, system and non-regular entries, whichever of the two got there first.
TEST(FileSearch, ALookAheadInALargeDirectoryFindsWhatEachSearchWould) {
  HostDrives ahead;
  MakeUploads(ahead);
  for (int i = 0; i < 700; ++i) {
    const std::string name = "UPLOAD/F" + std::to_string(1000 + i) + ".ZIP";
    const std::filesystem::path file = ahead.dir.Write(name, std::string(i % 5, 'x'));
    if (i % 7 == 0) test::StoreHexAttributes(file, test::kStoredHidden);
    if (i % 11 == 0) ChangeMode(file, 0, S_IWUSR | S_IWGRP | S_IWOTH);
  }
  ASSERT_EQ(::mkfifo((ahead.dir / "UPLOAD/PIPE.ZIP").c_str(), 0644), 0);
  // The same tree through a second file system that never looks ahead: its searches
  // check the indexes, which takes the look ahead out.
  FileSystem plain(DriveMap(Environment({}, {"KORVAN_DRIVE_D=" + ahead.dir.path().string()}),
                            ahead.dir.path().string()),
                   DosVersion{});
  const auto shown = [](const Result<FoundFile>& found) {
    if (!found.ok()) return "status " + std::to_string(found.error().reason);
    const FoundFile& file = found.value();
    return file.name + " " + std::to_string(file.attributes) + " " + std::to_string(file.size) +
           " " + std::to_string(file.dosDate) + " " + std::to_string(file.dosTime);
  };
  std::vector<std::string> names = {"FOO.ZIP", "RO.ZIP",    "HIDDEN.ZIP", "SYSTEM.ZIP", "RUN.ZIP",
                                    "DIR.ZIP", "LOWER.ZIP", "PIPE.ZIP",   "NONE.ZIP"};
  for (int i = 699; i >= 0; --i) names.push_back("F" + std::to_string(1000 + i) + ".ZIP");
  // The first search starts the look ahead; given a moment, it has looked at most files
  // before the searches below ask for them.
  SearchRecord first;
  ASSERT_TRUE(
      ahead.files.FindFirst("D:\\UPLOAD\\FOO.ZIP", 0, first, nullptr, Freshness::kAsRead).ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) {
      SearchRecord record;
      const std::string path = "D:\\UPLOAD\\" + name;
      EXPECT_EQ(shown(ahead.files.FindFirst(path, 0, record, nullptr, Freshness::kAsRead)),
                shown(plain.FindFirst(path, 0, record)))
          << name << ", round " << round;
    }
  }
}

// The look ahead serves the index it began in and no other. Once the cache has read
// its directory again, the look ahead is out: a file of another directory, whose index
// the cache may well place where the first one stood, is looked at for itself, never
// answered with what the look ahead found under the same name.
TEST(FileSearch, ALookAheadServesNoIndexButTheOneItBeganIn) {
  HostDrives drives;
  for (int i = 0; i < 600; ++i) {
    drives.dir.Write("UPLOAD/F" + std::to_string(1000 + i) + ".ZIP", "x");
  }
  drives.dir.Write("OTHER/F1001.ZIP", "longer");
  const auto sizeOf = [&](const std::string& path, Freshness freshness) -> long {
    SearchRecord record;
    const Result<FoundFile> found = drives.files.FindFirst(path, 0, record, nullptr, freshness);
    return found.ok() ? static_cast<long>(found.value().size) : -1;
  };
  ASSERT_EQ(sizeOf("D:\\UPLOAD\\F1000.ZIP", Freshness::kAsRead), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A change from outside: the checked search reads the upload directory again.
  drives.dir.Write("UPLOAD/NEW.ZIP", "");
  ASSERT_EQ(sizeOf("D:\\UPLOAD\\NEW.ZIP", Freshness::kChecked), 0);
  EXPECT_EQ(sizeOf("D:\\OTHER\\F1001.ZIP", Freshness::kAsRead), 6);
}

}  // namespace
}  // namespace korvan::host
