// Drive letters on host directories, and the current drive and directory taken from the
// host's current directory.

#include <gtest/gtest.h>

#include <filesystem>

#include "host/files/DriveMap.h"
#include "tests/support/TempDir.h"

namespace korvan::host {
namespace {

// Checks how a DriveMap, built from environment entries and a host current directory, assigns host
// directories to drive letters and finds the current drive and its DOS directory. The tests pass
// both inputs as strings, so the process's own environment and current directory are not changed.
// Directories and links a test needs are made before the map that names them. Drives are numbered
// from 0 for A, so D is 3. In the results, nullopt means the drive is not mapped, while an empty
// string means its root is the current directory.
constexpr int kA = 0;
constexpr int kC = 2;
constexpr int kD = 3;
constexpr int kE = 4;

Environment Settings(std::vector<std::string> entries) {
  return Environment({}, std::move(entries));
}

// The host path as DOS names it: "\\" separators, a..z in capitals.
std::string AsDosPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return path;
}

TEST(DriveMap, WithoutSettingsCIsTheHostRootAndHoldsTheCurrentDirectory) {
  test::TempDir dir;
  const DriveMap drives(Settings({}), dir.path().string());
  EXPECT_EQ(drives.Root(kC), std::optional<std::string>("/"));
  EXPECT_EQ(drives.currentDrive(), std::optional<int>(kC));
  // A drive's current directory carries no leading separator, so the first "/" is cut off before
  // the conversion: "/tmp/x" is expected as "TMP\X".
  EXPECT_EQ(drives.CurrentDirectory(kC), AsDosPath(dir.path().string().substr(1)));
  EXPECT_TRUE(drives.currentDirectoryNamed());
  EXPECT_EQ(drives.CurrentDirectory(kA), std::nullopt);
  EXPECT_EQ(drives.CurrentDirectory(kD), std::nullopt);
}

TEST(DriveMap, TheLongestMappedPrefixOfTheCurrentDirectoryGivesTheCurrentDrive) {
  test::TempDir dir;
  dir.MakeDir("bbs/Files/new");
  // Both D and E hold the current directory. E's root is the longer prefix, so E wins, and what
  // remains below it, "Files/new", becomes "FILES\NEW".
  const DriveMap drives(Settings({"KORVAN_DRIVE_D=" + dir.path().string(),
                                  "KORVAN_DRIVE_E=" + (dir / "bbs").string()}),
                        (dir / "bbs/Files/new").string());
  EXPECT_EQ(drives.currentDrive(), std::optional<int>(kE));
  EXPECT_EQ(drives.CurrentDirectory(kE), std::optional<std::string>("FILES\\NEW"));
  EXPECT_EQ(drives.CurrentDirectory(kD), std::optional<std::string>(""));
  // C has no entry here but is still mapped to the host root, although other drives have settings.
  EXPECT_EQ(drives.CurrentDirectory(kC), std::optional<std::string>(""));
}

TEST(DriveMap, AMappingAtTheCurrentDirectoryItselfGivesItsRoot) {
  test::TempDir dir;
  const DriveMap drives(Settings({"KORVAN_DRIVE_D=" + dir.path().string() + "/"}),
                        dir.path().string());
  EXPECT_EQ(drives.currentDrive(), std::optional<int>(kD));
  EXPECT_EQ(drives.CurrentDirectory(kD), std::optional<std::string>(""));
  // The "/" at the end of the setting does not show in the root.
  EXPECT_EQ(drives.Root(kD), std::optional<std::string>(dir.path().string()));
}

TEST(DriveMap, ARelativeDirectoryIsTakenFromTheCurrentDirectory) {
  test::TempDir dir;
  dir.MakeDir("upload");
  const DriveMap drives(Settings({"KORVAN_DRIVE_E=upload/./"}), dir.path().string());
  EXPECT_EQ(drives.Root(kE), std::optional<std::string>((dir / "upload").string()));
}

TEST(DriveMap, AMappingThroughASymbolicLinkStillHoldsTheCurrentDirectory) {
  test::TempDir dir;
  dir.MakeDir("real/sub");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  // The setting goes through the link while the current directory is spelled by the real path.
  // Comparing the two as text would find no common prefix; D matches only once "link" is resolved
  // to "real", which leaves "sub".
  const DriveMap drives(Settings({"KORVAN_DRIVE_D=" + (dir / "link").string()}),
                        (dir / "real/sub").string());
  EXPECT_EQ(drives.currentDrive(), std::optional<int>(kD));
  EXPECT_EQ(drives.CurrentDirectory(kD), std::optional<std::string>("SUB"));
}

// Drives below the same directories, with links before, between and at their ends: each
// drive's directory is the one the link leads to, whatever the drive before it found.
TEST(DriveMap, LinksAreResolvedWhereverTheyStandOnDrivesThatShareDirectories) {
  test::TempDir dir;
  dir.MakeDir("real/a/deep");
  dir.MakeDir("real/b");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  std::filesystem::create_directory_symlink(dir / "real/b", dir / "real/lb");
  struct Row {
    const char* d;
    const char* e;
  };
  const Row rows[] = {
      {"real/a", "link/b"}, {"link/a", "real/b"},      {"real/a", "real/lb"},
      {"real", "real/lb"},  {"real/a", "real/a/gone"}, {"real/a/deep", "real/a"},
      {"link/a", "link/a"}, {"real/lb", "real/b"},
  };
  for (const Row& row : rows) {
    // The expectation below does not print the row, so this trace tells which pair failed.
    SCOPED_TRACE(std::string(row.d) + " " + row.e);
    const DriveMap drives(
        Settings({std::string("KORVAN_DRIVE_D=") + row.d, std::string("KORVAN_DRIVE_E=") + row.e}),
        dir.path().string());
    // Used again for each drive: canonical() clears it on success and sets it on failure. For
    // "real/a/gone" it fails, and the root is then expected as the setting spells it, joined to
    // the current directory.
    std::error_code missing;
    for (const auto& [drive, setting] : {std::pair{kD, row.d}, std::pair{kE, row.e}}) {
      const std::filesystem::path canonical = std::filesystem::canonical(dir / setting, missing);
      EXPECT_EQ(drives.Root(drive), std::optional<std::string>(missing ? (dir / setting).string()
                                                                       : canonical.string()));
    }
  }
}

TEST(DriveMap, WhenCIsMappedElsewhereTheCurrentDirectoryMayLieOnNoDrive) {
  test::TempDir dir;
  dir.MakeDir("c");
  dir.MakeDir("elsewhere");
  // C has to be moved off the host root, which otherwise holds any absolute path.
  const DriveMap drives(Settings({"KORVAN_DRIVE_C=" + (dir / "c").string()}),
                        (dir / "elsewhere").string());
  EXPECT_EQ(drives.currentDrive(), std::nullopt);
  // An empty current directory lies on no drive, even with C at the host root.
  const DriveMap unknown(Settings({}), "");
  EXPECT_EQ(unknown.currentDrive(), std::nullopt);
}

TEST(DriveMap, TheCurrentDirectoryIsNamedAsDosSeesItsComponents) {
  test::TempDir dir;
  struct Row {
    const char* hostPath;
    const char* dosPath;  // nothing: DOS cannot name it
  };
  const Row rows[] = {
      {"srv/bbs/board", "SRV\\BBS\\BOARD"},
      {"caf\xC3\xA9/Longdirectoryname.d", "CAF\x82\\LONGDIRECTORYNAME.D"},
      {"raw\x90", "RAW\x90"},
      {"a\\b", nullptr},
      {"my board", nullptr},
      {"a+b", nullptr},
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       nullptr},
  };
  for (const Row& row : rows) {
    // These directories are never created; the names alone decide the result.
    const std::string current = (dir / "c" / row.hostPath).string();
    const DriveMap drives(Settings({"KORVAN_DRIVE_C=" + (dir / "c").string()}), current);
    // A component DOS cannot name does not take the drive away: C stays current, and only
    // currentDirectoryNamed() turns false.
    EXPECT_EQ(drives.currentDrive(), std::optional<int>(kC)) << row.hostPath;
    EXPECT_EQ(drives.currentDirectoryNamed(), row.dosPath != nullptr) << row.hostPath;
    if (row.dosPath != nullptr) {
      EXPECT_EQ(drives.CurrentDirectory(kC), std::optional<std::string>(row.dosPath));
    }
  }
}

TEST(DriveMap, OnlyUpperCaseSingleLettersAreSettings) {
  test::TempDir dir;
  // Each entry breaks one rule: a lower-case letter, two letters, an empty value.
  const DriveMap drives(Settings({"KORVAN_DRIVE_d=" + dir.path().string(),
                                  "KORVAN_DRIVE_EE=" + dir.path().string(), "KORVAN_DRIVE_F="}),
                        dir.path().string());
  EXPECT_EQ(drives.Root(kD), std::nullopt);
  EXPECT_EQ(drives.Root(kE), std::nullopt);
  EXPECT_EQ(drives.Root(5), std::nullopt);
}

TEST(DriveMap, ADriveOnAMissingDirectoryStillHasItsRootAsCurrentDirectory) {
  test::TempDir dir;
  // The directory is not created, yet the drive counts as mapped: its current directory is empty,
  // not nullopt.
  const DriveMap drives(Settings({"KORVAN_DRIVE_A=" + (dir / "no-floppy").string()}),
                        dir.path().string());
  EXPECT_EQ(drives.CurrentDirectory(kA), std::optional<std::string>(""));
}

}  // namespace
}  // namespace korvan::host
