// A disk that fills while a channel writes: the file is cut back to its last whole
// flush, the channel is closed, and the failure is 61 "Disk full". Also a file system
// that is read-only or has no directory entry left.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <iostream>

#include "host/system/Signals.h"
#include "runtime/process/DeleteFiles.h"
#include "tests/channels/ChannelTest.h"
#include "tests/support/SmallFileSystem.h"

namespace korvan {
namespace {

using test::FailureOf;
using test::ReadFile;

constexpr std::size_t kCapacity = 64 * 1024;

// Channels on drive D:, which is the given host directory, with the signals set as the
// programs set them (a write past the file-size limit is a short write).
struct ChannelsOn {
  explicit ChannelsOn(const std::filesystem::path& dir)
      : signals((host::SetSignalDispositions(host::SignalScreen::kNone), true)),
        files(
            host::DriveMap(host::Environment({}, {"KORVAN_DRIVE_D=" + dir.string()}), dir.string()),
            host::DosVersion{}) {}
  bool signals;
  host::FileSystem files;
  HostDriveQuery query{files};
  ChannelTable table{files, query};
};

// Where the disk fills at 64 KiB: a tmpfs of that size when this test may mount one,
// else the process's file-size limit.
class FullDisk {
 public:
  FullDisk() : small_(kCapacity, 16) {
    std::cout << "[ disk full ] "
              << (small_.mounted() ? "on a 64 KiB tmpfs" : "by a 64 KiB RLIMIT_FSIZE") << "\n";
  }
  ~FullDisk() { Disarm(); }
  const std::filesystem::path& dir() const {
    return small_.mounted() ? small_.path() : plain_.path();
  }
  // The limit holds from here to Disarm (the tmpfs is full by itself).
  void Arm() {
    if (small_.mounted()) return;
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit limit = saved_;
    limit.rlim_cur = kCapacity;
    armed_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  void Disarm() {
    if (armed_) ::setrlimit(RLIMIT_FSIZE, &saved_);
    armed_ = false;
  }

 private:
  test::SmallFileSystem small_;
  test::TempDir plain_;
  struct rlimit saved_ {};
  bool armed_ = false;
};

struct FillRow {
  const char* rule;
  int modeWord;
  std::string before;  // the file's contents at open
  std::size_t kept;    // how many of them stay ahead of the new lines
};

TEST(ChannelDiskFull, TheFileIsCutBackToItsLastWholeFlush) {
  // clang-format off
  const FillRow rows[] = {
      {"output from the start", test::kOutput, "old", 0},
      // The flushes straddle the disk's last block: one of them is torn.
      {"an append over a closing 1Ah", test::kSharedAppend, "HEADER\r\n\x1A", 8},
  };
  // clang-format on
  for (const FillRow& row : rows) {
    SCOPED_TRACE(row.rule);
    FullDisk disk;
    test::WriteFile(disk.dir() / "FILES.BBS", row.before);
    ChannelsOn channels(disk.dir());
    disk.Arm();
    channels.table.OpenChannel("D:\\FILES.BBS", 3, -1, row.modeWord);
    std::string written;
    int failed = 0;
    for (int i = 0; failed == 0 && i < 100000; ++i) {
      const std::string line = "AREA" + std::to_string(i) + " an uploaded file";
      failed = FailureOf([&] { test::PrintTo(channels.table, 3, line); });
      written += line + "\r\n";
    }
    disk.Disarm();
    EXPECT_EQ(failed, failure::kDiskFull);
    EXPECT_FALSE(channels.table.IsOpen(3));
    const std::string after = ReadFile(disk.dir() / "FILES.BBS");
    ASSERT_GE(after.size(), row.kept);
    const std::size_t flushed = after.size() - row.kept;
    EXPECT_EQ(after.substr(0, row.kept), row.before.substr(0, row.kept));
    EXPECT_EQ(flushed % kChannelBlock, 0u) << "a torn block stayed";
    EXPECT_GT(flushed, kCapacity - 2 * kChannelBlock);
    EXPECT_TRUE(after.substr(row.kept) == written.substr(0, flushed)) << "not the lines written";
  }
}

TEST(ChannelDiskFull, AShortFirstWriteOfAnAppendPutsBackWhatItOverwrote) {
  FullDisk disk;
  const std::string before = std::string(kCapacity - 7, 'x') +
                             "\x1A"
                             "tail\r\n";
  ASSERT_EQ(before.size(), kCapacity);
  test::WriteFile(disk.dir() / "FILES.BBS", before);
  ChannelsOn channels(disk.dir());
  disk.Arm();
  channels.table.OpenChannel("D:\\FILES.BBS", 3, -1, test::kSharedAppend);
  test::PrintTo(channels.table, 3, "a line longer than what is left");
  EXPECT_EQ(FailureOf([&] { channels.table.CloseAll(); }), failure::kDiskFull);
  disk.Disarm();
  EXPECT_FALSE(channels.table.IsOpen(3));
  const std::string after = ReadFile(disk.dir() / "FILES.BBS");
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(after == before) << "the 1Ah and the bytes after it were not put back";
}

TEST(ChannelDiskFull, AReadOnlyFileSystemIsAWriteProtectedDisk) {
  test::SmallFileSystem small(kCapacity, 16);
  if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  test::WriteFile(small.path() / "FILES.BBS", "kept\r\n");
  ASSERT_TRUE(small.RemountReadOnly());
  ChannelsOn channels(small.path());
  EXPECT_EQ(FailureOf([&] { channels.table.OpenChannel("D:\\FILES.BBS", 3, -1, test::kOutput); }),
            failure::kPermissionDenied);
  EXPECT_EQ(FailureOf([&] { channels.table.OpenChannel("D:\\NEW.BBS", 3, -1, test::kAppend); }),
            failure::kPermissionDenied);
  EXPECT_EQ(FailureOf([&] {
              DeleteFiles("D:\\FILES.BBS", channels.files, channels.table, channels.query);
            }),
            failure::kPermissionDenied);
  channels.table.OpenChannel("D:\\FILES.BBS", 2, -1, test::kInput);
  EXPECT_EQ(test::ReadAllLines(channels.table, 2), std::vector<std::string>{"kept"});
}

TEST(ChannelDiskFull, NoDirectoryEntryLeftIsTooManyFiles) {
  test::SmallFileSystem small(kCapacity, 2);  // the root and one file
  if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  test::WriteFile(small.path() / "FILES.BBS", "");
  ChannelsOn channels(small.path());
  for (int modeWord : {test::kOutput, test::kAppend}) {
    EXPECT_EQ(FailureOf([&] { channels.table.OpenChannel("D:\\NEW.BBS", 3, -1, modeWord); }),
              failure::kTooManyFiles);
  }
  EXPECT_EQ(FailureOf([&] { channels.table.OpenChannel("D:\\FILES.BBS", 3, -1, test::kAppend); }),
            0);
}

}  // namespace
}  // namespace korvan
