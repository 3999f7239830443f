// What a MOVE of korvan-command leaves alone, run as a process on real trees: an upload
// another program still holds locked, names taken by things that are not regular files,
// the temporary copies of moves that are still running; and moves onto a real FAT
// volume, whose driver has neither RENAME_NOREPLACE nor hard links.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "tests/command/CommandTree.h"
#include "tests/support/HeldLock.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/Volume.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kMoveFoo = {"/C", "MOVE", "E:\\UPLOAD\\FOO.ZIP",
                                           "D:\\DOWNLOAD\\ABC"};

// A second file system for D:, or why there is none.
std::string PutDownloadsOnATmpfs(CommandTree& tree, std::optional<SmallFileSystem>& tmpfs) {
  tmpfs.emplace(16u << 20, 256);
  if (!tmpfs->mounted()) return "mounting a tmpfs needs root";
  tree.PutDownloadsOn(tmpfs->path());
  return {};
}

TEST(HeldUpload, AnUploadStillBeingWrittenIsASharingViolationAndStaysWhole) {
  struct Case {
    const char* what;
    bool acrossFileSystems;
    bool exclusive;  // the other program's lock
    const char* report;
  };
  const Case cases[] = {
      {"written, same file system", false, true, "Sharing violation"},
      {"written, across file systems", true, true, "Sharing violation"},
      {"only read, same file system", false, false, "ok"},
      {"only read, across file systems", true, false, "ok"},
  };
  for (const Case& c : cases) {
    CommandTree tree;
    std::optional<SmallFileSystem> tmpfs;
    if (c.acrossFileSystems) {
      if (const std::string skip = PutDownloadsOnATmpfs(tree, tmpfs); !skip.empty()) {
        GTEST_SKIP() << skip;
      }
    }
    tree.AddUpload("FOO.ZIP", "the first half");
    const bool moved = std::string(c.report) == "ok";
    {
      const HeldLock uploader(tree.Upload("FOO.ZIP"), c.exclusive);
      const RunResult result = tree.Run(kMoveFoo);
      EXPECT_EQ(result.output, MoveReport("FOO.ZIP", c.report)) << c.what;
      EXPECT_EQ(result.exitCode, moved ? 0 : 1) << c.what;
    }
    EXPECT_EQ(fs::exists(tree.Upload("FOO.ZIP")), !moved) << c.what;
    EXPECT_EQ(fs::exists(tree.Area("FOO.ZIP")), moved) << c.what;
    if (!moved) {
      // The uploader finishes; a later run moves the whole file.
      WriteFile(tree.Upload("FOO.ZIP"), "the first half and the rest");
      EXPECT_EQ(tree.Run(kMoveFoo).output, MoveReport("FOO.ZIP", "ok")) << c.what;
      EXPECT_EQ(ReadFile(tree.Area("FOO.ZIP")), "the first half and the rest") << c.what;
    }
  }
}

void MakeFifo(const fs::path& at) {
  ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
}

void MakeSocket(const fs::path& at) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(at.string().size(), sizeof address.sun_path);
  at.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

void MakeNullDevice(const fs::path& at) {
  if (::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) MakeFifo(at);
}

void MakeDirectory(const fs::path& at) {
  fs::create_directory(at);
}

TEST(NotARegularFile, ANameTakenInTheAreaByAnythingButAFileIsAnErrorNeverAWait) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"a fifo", MakeFifo},
      {"a socket", MakeSocket},
      {"a character device", MakeNullDevice},
      {"a directory", MakeDirectory},
  };
  for (const Case& c : cases) {
    CommandTree tree;
    tree.AddUpload("FOO.ZIP", "upload");
    c.make(tree.Area("foo.zip"));
    // timeout ends a wait for ever; the move must not come near it.
    const RunResult result = tree.Run(kMoveFoo, "", {"/usr/bin/timeout", "20"});
    EXPECT_EQ(result.output, MoveReport("FOO.ZIP", "File exists")) << c.what;
    EXPECT_EQ(result.exitCode, 1) << c.what;
    EXPECT_EQ(ReadFile(tree.Upload("FOO.ZIP")), "upload") << c.what;
    EXPECT_FALSE(fs::is_regular_file(tree.Area("foo.zip"))) << c.what;
  }
}

TEST(NotARegularFile, AFifoNamedAsABatchFileIsNotRead) {
  CommandTree tree;
  MakeFifo(tree.Bbs("TEMP.BAT"));
  const RunResult result = tree.Run({"/C", "TEMP.BAT"}, "", {"/usr/bin/timeout", "20"});
  EXPECT_EQ(result.output, "Bad command or file name\r\n");
  EXPECT_EQ(result.exitCode, 1);
}

TEST(LeftoverTemporaries, TheFirstMoveIntoADirectoryRemovesThoseNoRunningMoveHolds) {
  CommandTree tree;
  const std::string prefix = "korvan+move.";
  tree.AddUpload("FOO.ZIP", "upload");
  WriteFile(tree.Area(prefix + "Aq3xZ0"), "the start of an upload cut short");
  WriteFile(tree.Area(prefix + "Running"), "a copy another move is making");
  fs::create_directory(tree.Area(prefix + "dir"));
  const fs::path outside = tree.dir.Write("outside/KEEP.ME", "not the interpreter's");
  fs::create_symlink(outside, tree.Area(prefix + "link"));
  WriteFile(tree.Upload(prefix + "Elsewh"), "in a directory nothing moves into");

  {
    const HeldLock running(tree.Area(prefix + "Running"));
    const RunResult result = tree.Run(kMoveFoo);
    EXPECT_EQ(result.output, MoveReport("FOO.ZIP", "ok"));
  }
  EXPECT_FALSE(fs::exists(tree.Area(prefix + "Aq3xZ0"))) << "a copy nothing holds goes";
  EXPECT_EQ(ReadFile(tree.Area(prefix + "Running")), "a copy another move is making");
  EXPECT_TRUE(fs::is_directory(tree.Area(prefix + "dir")));
  EXPECT_TRUE(fs::is_symlink(tree.Area(prefix + "link")));
  EXPECT_EQ(ReadFile(outside), "not the interpreter's");
  EXPECT_TRUE(fs::exists(tree.Upload(prefix + "Elsewh")));
  EXPECT_EQ(ReadFile(tree.Area("FOO.ZIP")), "upload");
}

// The look-up before the move lists the area already: the sweep lists it again only
// where that listing showed a temporary.
TEST(LeftoverTemporaries, AnAreaWithoutOneIsListedOnce) {
  for (const bool leftover : {false, true}) {
    CommandTree tree;
    tree.AddUpload("FOO.ZIP", "upload");
    if (leftover) WriteFile(tree.Area("korvan+move.Aq3xZ0"), "cut short");
    const fs::path log = tree.dir / "opens.log";
    const RunResult result = tree.Run(kMoveFoo, "", Tracing(Injecting({}), log, "openat"));
    EXPECT_EQ(result.output, MoveReport("FOO.ZIP", "ok"));
    const std::string area = '"' + fs::weakly_canonical(tree.Area("").parent_path()).string() + '"';
    std::istringstream lines(ReadFile(log));
    int listings = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(area) != std::string::npos && line.find("O_DIRECTORY") != std::string::npos) {
        ++listings;
      }
    }
    EXPECT_EQ(listings, leftover ? 2 : 1) << ReadFile(log);
    EXPECT_FALSE(fs::exists(tree.Area("korvan+move.Aq3xZ0")));
  }
}

// A volume of its own: FAT through fusefat (this kernel has no vfat driver; the FUSE
// driver answers renameat2 RENAME_NOREPLACE with EINVAL and link with EPERM, as the
// kernel's vfat does for link), exFAT through exfat-fuse, NTFS through ntfs-3g (neither
// has RENAME_NOREPLACE).
class OwnVolume {
 public:
  explicit OwnVolume(VolumeKind kind = VolumeKind::kFat) : volume_(kind, dir_.MakeDir("mnt")) {}

  const Volume& volume() const { return volume_; }
  fs::path path() const { return dir_ / "mnt"; }

 private:
  TempDir dir_;
  Volume volume_;
};

TEST(OnAFatVolume, MovesNeitherReplaceNorDuplicateWithinAndOntoTheVolume) {
  struct Case {
    const char* what;
    bool uploadsOnTheVolume;
  };
  for (const Case c : {Case{"within the volume", true}, Case{"onto it from another", false}}) {
    CommandTree tree;
    OwnVolume fat;
    if (!fat.volume().skipReason().empty()) GTEST_SKIP() << fat.volume().skipReason();
    ASSERT_TRUE(fat.volume().mounted()) << fat.volume().failure();
    tree.PutDownloadsOn(fat.path() / "d");
    if (c.uploadsOnTheVolume) tree.PutUploadsOn(fat.path() / "e");
    tree.AddUpload("FOO.ZIP", "new upload");
    tree.AddUpload("BAR.ZIP", "second upload");
    tree.AddUpload("OLD.ZIP", "another upload");
    WriteFile(tree.Area("OLD.ZIP"), "already in the area");
    const RunResult result = tree.Run({}, "MOVE E:\\UPLOAD\\*.ZIP D:\\DOWNLOAD\\ABC\r\n");
    EXPECT_NE(result.output.find(MoveReport("FOO.ZIP", "ok")), std::string::npos) << c.what << ":\n"
                                                                                  << result.output;
    EXPECT_NE(result.output.find(MoveReport("BAR.ZIP", "ok")), std::string::npos) << c.what;
    EXPECT_NE(result.output.find(MoveReport("OLD.ZIP", "File exists")), std::string::npos)
        << c.what;
    EXPECT_EQ(result.exitCode, 1) << c.what;
    // Nothing else: no placeholder, no temporary copy, no second name.
    const std::string waiting =
        c.uploadsOnTheVolume ? "E:/UPLOAD/OLD.ZIP" : "tree/e/UPLOAD/OLD.ZIP";
    EXPECT_EQ(tree.Files(), (std::map<std::string, std::string>{
                                {"D:/DOWNLOAD/ABC/FOO.ZIP", "new upload"},
                                {"D:/DOWNLOAD/ABC/BAR.ZIP", "second upload"},
                                {"D:/DOWNLOAD/ABC/OLD.ZIP", "already in the area"},
                                {waiting, "another upload"},
                            }))
        << c.what;
  }
}

// Both times of a file, as a copy is given them (a driver may not take one alone).
void SetTimes(const fs::path& file, const timespec& time) {
  const timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A move onto the volume stopped after its copy got its name: the volume keeps the
// upload's date only to two seconds, and the whole copy still lets the move finish.
TEST(OnAFatVolume, AWholeCopyLeftByAnInterruptedMoveLetsTheMoveFinish) {
  CommandTree tree;
  OwnVolume fat;
  if (!fat.volume().skipReason().empty()) GTEST_SKIP() << fat.volume().skipReason();
  ASSERT_TRUE(fat.volume().mounted()) << fat.volume().failure();
  tree.PutDownloadsOn(fat.path() / "d");
  // An odd second and a half: the volume keeps the even second before it.
  const timespec odd{(::time(nullptr) - 3600) | 1, 500000000};
  for (const char* name : {"FOO.ZIP", "BAR.ZIP"}) {
    tree.AddUpload(name, "upload");
    SetTimes(tree.Upload(name), odd);
  }
  WriteFile(tree.Area("FOO.ZIP"), "upload");  // the copy, as the interrupted move left it
  WriteFile(tree.Area("BAR.ZIP"), "UPLOAD");  // other bytes under that name
  for (const char* name : {"FOO.ZIP", "BAR.ZIP"}) SetTimes(tree.Area(name), odd);
  ASSERT_NE(fs::last_write_time(tree.Area("FOO.ZIP")), fs::last_write_time(tree.Upload("FOO.ZIP")))
      << "the volume keeps two seconds";

  EXPECT_EQ(tree.Run(kMoveFoo).output, MoveReport("FOO.ZIP", "ok"));
  EXPECT_FALSE(fs::exists(tree.Upload("FOO.ZIP")));
  EXPECT_EQ(ReadFile(tree.Area("FOO.ZIP")), "upload");
  EXPECT_EQ(tree.Run({"/C", "MOVE", "E:\\UPLOAD\\BAR.ZIP", "D:\\DOWNLOAD\\ABC"}).output,
            MoveReport("BAR.ZIP", "File exists"));
  EXPECT_EQ(ReadFile(tree.Upload("BAR.ZIP")), "upload");
  EXPECT_EQ(ReadFile(tree.Area("BAR.ZIP")), "UPLOAD");
}

// Where a volume lacks RENAME_NOREPLACE, a name already there in another spelling of the
// same DOS name is never replaced: in other capitals, and (where the driver takes names
// outside ASCII) in the other case of a code page 437 letter, which the directory lookup
// does not fold but FAT, exFAT and NTFS do.
TEST(OnAFuseVolume, ANameInTheWayInAnotherSpellingIsNeverReplaced) {
  struct Case {
    VolumeKind kind;
    bool uploadsOnTheVolume;
    const char* upload;  // host names, the second in the area already
    const char* inTheWay;
    const char* dosName;  // the upload's, as the MOVE line gives it
  };
  const Case cases[] = {
      {VolumeKind::kFat, false, "FOO.ZIP", "foo.zip", "FOO.ZIP"},
      {VolumeKind::kFat, true, "FOO.ZIP", "Foo.Zip", "FOO.ZIP"},
      {VolumeKind::kExfat, false, "CAF\xC3\x89.ZIP", "caf\xC3\xA9.zip", "CAF\x90.ZIP"},
      {VolumeKind::kExfat, true, "CAF\xC3\x89.ZIP", "CAF\xC3\xA9.ZIP", "CAF\x90.ZIP"},
      {VolumeKind::kNtfs, false, "CAF\xC3\x89.ZIP", "caf\xC3\xA9.zip", "CAF\x90.ZIP"},
      {VolumeKind::kNtfs, true, "\xC3\x84RGER.ZIP", "\xC3\xA4rger.zip", "\x8ERGER.ZIP"},
      {VolumeKind::kNtfs, false, "FOO.ZIP", "foo.ZIP", "FOO.ZIP"},
  };
  for (const Case& c : cases) {
    const std::string what =
        std::string(TraitsOf(c.kind).name) +
        (c.uploadsOnTheVolume ? " within the volume, " : " onto the volume, ") + c.inTheWay +
        " in the way";
    CommandTree tree;
    OwnVolume volume(c.kind);
    if (!volume.volume().skipReason().empty()) GTEST_SKIP() << volume.volume().skipReason();
    ASSERT_TRUE(volume.volume().mounted()) << volume.volume().failure();
    tree.PutDownloadsOn(volume.path() / "d");
    if (c.uploadsOnTheVolume) tree.PutUploadsOn(volume.path() / "e");
    tree.AddUpload(c.upload, "the new upload");
    WriteFile(tree.Area(c.inTheWay), "already filed");
    const RunResult result =
        tree.Run({}, std::string("MOVE E:\\UPLOAD\\") + c.dosName + " D:\\DOWNLOAD\\ABC\r\n");
    EXPECT_EQ(result.output, MoveReport(c.dosName, "File exists")) << what;
    EXPECT_EQ(result.exitCode, 1) << what;
    const std::string uploads = c.uploadsOnTheVolume ? "E:/UPLOAD/" : "tree/e/UPLOAD/";
    EXPECT_EQ(tree.Files(), (std::map<std::string, std::string>{
                                {uploads + c.upload, "the new upload"},
                                {std::string("D:/DOWNLOAD/ABC/") + c.inTheWay, "already filed"},
                            }))
        << what;
  }
}

// A move stopped half way is finished by the next move of that file: a second hard link
// (a kill between link and unlink) or a whole copy of the very bytes, whatever its date
// (a kill after the copy got its name, before the source went). Anything else in the way
// stays in the way, and a file never finishes a move onto itself.
TEST(InterruptedMove, ASecondLinkOrTheVeryBytesFinishItAndNothingElseDoes) {
  enum class There { kHardLink, kCopy, kOtherBytes, kItself };
  struct Case {
    const char* what;
    There there;
    bool acrossFileSystems;
    bool heldByAnother;  // the upload, under another program's exclusive lock
    const char* report;
  };
  const Case cases[] = {
      {"a second hard link", There::kHardLink, false, false, "ok"},
      {"a whole copy with another date, on another volume", There::kCopy, true, false, "ok"},
      {"a whole copy with another date, on the same volume", There::kCopy, false, false, "ok"},
      {"the same size, other bytes", There::kOtherBytes, true, false, "File exists"},
      {"a whole copy, the upload held by its writer", There::kCopy, true, true,
       "Sharing violation"},
      {"the upload itself, moved into its own directory", There::kItself, false, false,
       "File exists"},
  };
  for (const Case& c : cases) {
    CommandTree tree;
    std::optional<SmallFileSystem> tmpfs;
    if (c.acrossFileSystems) {
      if (const std::string skip = PutDownloadsOnATmpfs(tree, tmpfs); !skip.empty()) {
        GTEST_SKIP() << skip;
      }
    }
    tree.AddUpload("FOO.ZIP", "the upload's bytes");
    const std::string areaBytes =
        c.there == There::kOtherBytes ? "other bytes, same size" : "the upload's bytes";
    switch (c.there) {
      case There::kHardLink:
        fs::create_hard_link(tree.Upload("FOO.ZIP"), tree.Area("FOO.ZIP"));
        break;
      case There::kCopy:
      case There::kOtherBytes:
        WriteFile(tree.Area("FOO.ZIP"), areaBytes);
        fs::last_write_time(tree.Area("FOO.ZIP"),
                            fs::last_write_time(tree.Upload("FOO.ZIP")) - std::chrono::hours(3));
        break;
      case There::kItself:
        break;
    }
    const std::vector<std::string> line = {
        "/C", "MOVE", "E:\\UPLOAD\\FOO.ZIP",
        c.there == There::kItself ? "E:\\UPLOAD" : "D:\\DOWNLOAD\\ABC"};
    std::optional<HeldLock> writer;
    if (c.heldByAnother) writer.emplace(tree.Upload("FOO.ZIP"));
    const RunResult result = tree.Run(line);
    writer.reset();
    const std::string to =
        c.there == There::kItself ? "E:\\UPLOAD\\FOO.ZIP" : "D:\\DOWNLOAD\\ABC\\FOO.ZIP";
    EXPECT_EQ(result.output, "E:\\UPLOAD\\FOO.ZIP => " + to + " [" + c.report + "]\r\n") << c.what;
    const bool moved = std::string(c.report) == "ok";
    EXPECT_EQ(result.exitCode, moved ? 0 : 1) << c.what;
    EXPECT_EQ(fs::exists(tree.Upload("FOO.ZIP")), !moved) << c.what;
    if (fs::exists(tree.Upload("FOO.ZIP"))) {
      EXPECT_EQ(ReadFile(tree.Upload("FOO.ZIP")), "the upload's bytes") << c.what;
    }
    if (c.there != There::kItself) {
      EXPECT_EQ(ReadFile(tree.Area("FOO.ZIP")), areaBytes) << c.what;
    }
  }
}

// A name whose DOS spelling holds bytes 80h-FFh arrives under its UTF-8 spelling, even
// from a host name in another encoding (Latin-1 bytes in an upload directory), which
// NTFS would refuse as it is.
TEST(OnAFuseVolume, AMovedNameOutsideAsciiArrivesInUtf8) {
  CommandTree tree;
  OwnVolume ntfs(VolumeKind::kNtfs);
  if (!ntfs.volume().skipReason().empty()) GTEST_SKIP() << ntfs.volume().skipReason();
  ASSERT_TRUE(ntfs.volume().mounted()) << ntfs.volume().failure();
  tree.PutDownloadsOn(ntfs.path() / "d");
  tree.AddUpload("caf\xE9.zip", "latin-1 name");  // DOS sees byte E9h, Theta in code page 437
  tree.AddUpload("plain.zip", "ascii name");
  const RunResult result = tree.Run({},
                                    "MOVE E:\\UPLOAD\\CAF\xE9.ZIP D:\\DOWNLOAD\\ABC\r\n"
                                    "MOVE E:\\UPLOAD\\PLAIN.ZIP D:\\DOWNLOAD\\ABC\r\n");
  EXPECT_EQ(result.output,
            "E:\\UPLOAD\\caf\xE9.zip => D:\\DOWNLOAD\\ABC\\caf\xE9.zip [ok]\r\n"
            "E:\\UPLOAD\\plain.zip => D:\\DOWNLOAD\\ABC\\plain.zip [ok]\r\n");
  EXPECT_EQ(tree.Files(), (std::map<std::string, std::string>{
                              {"D:/DOWNLOAD/ABC/caf\xCE\x98.zip", "latin-1 name"},
                              {"D:/DOWNLOAD/ABC/plain.zip", "ascii name"},
                          }));
}

}  // namespace
}  // namespace korvan::test
