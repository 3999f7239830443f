// Open, create, delete, read, write and seek on real files.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/HeldLock.h"
#include "tests/support/HostDrives.h"
#include "tests/support/StoredAttributes.h"

namespace korvan::host {
namespace {

using test::ChangeMode;
using test::HostDrives;
using test::ReadFile;
using test::ReadRest;

// The tests here pair calls on the DOS side, made through drives.files, with what the host's file
// system holds before and after. A HostDrives is built afresh for a test or a table row, so no
// file, lock or directory index carries over from one to the next. Host files are prepared through
// drives.dir, and a failed call is judged by the reason in its error, in places also by the
// extended code, errno or device error. Bytes lends text to Write without copying it, so the text
// must outlive the call.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Root passes the kernel's permission checks, so these refusals have to come from FileSystem
// looking at the file itself.
TEST(FileServices, AReadOnlyFileRefusesWritingAndDeletingEvenToRoot) {
  // Read-only by the owner's write bit, or by the attribute stored for a Samba client.
  for (const bool stored : {false, true}) {
    HostDrives drives;
    const auto file = drives.dir.Write("LOCKED.TXT", "keep");
    if (stored) {
      test::StoreSambaAttributes(file, test::kStoredReadOnly);
    } else {
      // Only the owner's write bit is taken away; that alone makes the file read-only, whatever
      // group and others may do.
      ChangeMode(file, 0, S_IWUSR);
    }
    for (Access access : {Access::kWrite, Access::kReadWrite}) {
      const Result<OpenFile> opened =
          drives.files.Open("D:\\LOCKED.TXT", access, Sharing::kDenyNone);
      ASSERT_FALSE(opened.ok()) << stored;
      EXPECT_EQ(opened.error().reason, reason::kAccessDenied);
    }
    // On a POSIX host, removing a file depends on its directory's permissions, not its own, so a
    // bare unlink could succeed here.
    const Status deleted = drives.files.Delete("D:\\LOCKED.TXT");
    ASSERT_FALSE(deleted.ok()) << stored;
    EXPECT_EQ(deleted.error().reason, reason::kAccessDenied);
    // Reading stays allowed, and the contents show that the refused opens and the refused delete
    // changed nothing.
    Result<OpenFile> reading =
        drives.files.Open("D:\\LOCKED.TXT", Access::kRead, Sharing::kCompatibility);
    ASSERT_TRUE(reading.ok());
    EXPECT_EQ(ReadRest(reading.value()), "keep");
  }
}

// Two opens of one file, in order. The first must succeed in every row; secondOpens tells whether
// the second may join it.
struct SharingRow {
  Access firstAccess;
  Sharing firstSharing;
  Access secondAccess;
  Sharing secondSharing;
  bool secondOpens;
};

// Both opens happen in this one process, so a lock has to belong to the open file and not to the
// process, or the conflicting rows would open.
TEST(FileServices, SharingModesAreWholeFileLocks) {
  constexpr Access R = Access::kRead;
  constexpr Access W = Access::kWrite;
  constexpr Access RW = Access::kReadWrite;
  constexpr Sharing compat = Sharing::kCompatibility;
  constexpr Sharing none = Sharing::kDenyNone;
  // clang-format off
  const SharingRow rows[] = {
      {R, compat, R, compat, true},   // two shared locks
      {R, compat, W, compat, false},  // shared against exclusive
      {W, compat, R, compat, false},
      {RW, compat, RW, compat, false},
      {W, compat, R, none, true},  // deny none takes no lock
      {R, none, RW, compat, true},
  };
  // clang-format on
  for (const SharingRow& row : rows) {
    HostDrives drives;
    drives.dir.Write("SHARED.TXT", "");
    // The first file stays in scope while the second is opened, since its lock must still be held
    // then.
    Result<OpenFile> first = drives.files.Open("D:\\SHARED.TXT", row.firstAccess, row.firstSharing);
    ASSERT_TRUE(first.ok());
    const Result<OpenFile> second =
        drives.files.Open("D:\\SHARED.TXT", row.secondAccess, row.secondSharing);
    EXPECT_EQ(second.ok(), row.secondOpens);
    if (!second.ok()) {
      EXPECT_EQ(second.error().reason, reason::kAccessDenied);
      // The plain reason is only access denied; ExtendedError tells a sharing conflict from a
      // read-only file.
      EXPECT_EQ(drives.files.ExtendedError(second.error()), extended::kSharingViolation);
    }
  }
}

TEST(FileServices, ALockHeldByTheFlockCommandIsASharingViolation) {
  HostDrives drives;
  const auto file = drives.dir.Write("FILES.BBS", "");
  const test::HeldLock lock(file);
  // Even a reader is refused, so the lock held must be exclusive: a shared one would let a
  // compatibility read in, as in the table above.
  const Result<OpenFile> compatible =
      drives.files.Open("D:\\FILES.BBS", Access::kRead, Sharing::kCompatibility);
  ASSERT_FALSE(compatible.ok());
  EXPECT_EQ(compatible.error().extended, extended::kSharingViolation);
  // EWOULDBLOCK shows that the open tries the lock and fails at once instead of waiting for its
  // holder.
  EXPECT_EQ(compatible.error().errorNumber, EWOULDBLOCK);
  EXPECT_TRUE(drives.files.Open("D:\\FILES.BBS", Access::kReadWrite, Sharing::kDenyNone).ok());
}

TEST(FileServices, ACreatedFileIsSpelledAsThePathSpellsItAndNeverReplacesOne) {
  HostDrives drives;
  drives.dir.MakeDir("area");
  Result<OpenFile> created = drives.files.Create("D:\\AREA\\FILES.BBS");
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE(created.value().Close().ok());
  // The directory keeps its host spelling, area, while the new last component is taken letter for
  // letter from the path.
  EXPECT_TRUE(std::filesystem::exists(drives.dir / "area/FILES.BBS"));
  // The index knows it at once; it is not made a second time in any spelling.
  EXPECT_TRUE(drives.files.Open("D:\\AREA\\files.bbs", Access::kRead, Sharing::kDenyNone).ok());
  // On a host that tells case apart, an exclusive create would stop only the first spelling;
  // Files.Bbs is refused only if names are compared without regard to case.
  for (const char* again : {"D:\\AREA\\FILES.BBS", "D:\\AREA\\Files.Bbs"}) {
    const Result<OpenFile> twice = drives.files.Create(again);
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().reason, reason::kAccessDenied) << again;
  }
  const Result<OpenFile> nowhere = drives.files.Create("D:\\NOWHERE\\FILES.BBS");
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error().reason, reason::kPathNotFound);
  // DOS cannot hold a plus sign in a name. Creating such a name gives path not found, although the
  // directory exists.
  const Result<OpenFile> unnamable = drives.files.Create("D:\\AREA\\A+B");
  ASSERT_FALSE(unnamable.ok());
  EXPECT_EQ(unnamable.error().reason, reason::kPathNotFound);
}

TEST(FileServices, DeleteRemovesOneFileAndTheIndexForgetsIt) {
  HostDrives drives;
  drives.dir.Write("temp.bat", "MOVE");
  drives.dir.MakeDir("SUB");
  ASSERT_TRUE(drives.files.Delete("D:\\TEMP.BAT").ok());
  EXPECT_FALSE(std::filesystem::exists(drives.dir / "temp.bat"));
  struct Row {
    const char* path;
    std::uint8_t reason;
  };
  // The first row repeats the delete above and must now find nothing. A missing directory gives 3,
  // while a directory and the null device exist but cannot be deleted, which gives 5.
  const Row rows[] = {
      {"D:\\TEMP.BAT", 2}, {"D:\\NONE\\TEMP.BAT", 3}, {"D:\\SUB", 5}, {"D:\\NUL", 5}};
  for (const Row& row : rows) {
    const Status deleted = drives.files.Delete(row.path);
    ASSERT_FALSE(deleted.ok()) << row.path;
    EXPECT_EQ(deleted.error().reason, row.reason) << row.path;
  }
}

// One DOS name can stand for several host files that differ in case. If one were left, the next
// lookup would find it and the name would seem undeleted.
TEST(FileServices, DeleteRemovesEverySpellingOfTheName) {
  HostDrives drives;
  for (const char* name : {"TEMP.BAT", "temp.bat", "Temp.Bat", "TEMP.BAK"})
    drives.dir.Write(name, "");
  drives.dir.MakeDir("tEMP.BAT");  // not a file: left alone
  ASSERT_TRUE(drives.files.Delete("D:\\TEMP.BAT").ok());
  for (const char* gone : {"TEMP.BAT", "temp.bat", "Temp.Bat"}) {
    EXPECT_FALSE(std::filesystem::exists(drives.dir / gone)) << gone;
  }
  EXPECT_TRUE(std::filesystem::exists(drives.dir / "TEMP.BAK"));
  EXPECT_TRUE(std::filesystem::is_directory(drives.dir / "tEMP.BAT"));
  SearchRecord record;
  // The directory tEMP.BAT still bears the name, but a search with attributes 0 passes over
  // directories, so the result is file not found.
  EXPECT_EQ(drives.files.FindFirst("D:\\TEMP.BAT", 0, record).error().reason, 2);

  // A read-only spelling refuses the whole delete: no spelling goes.
  drives.dir.Write("FMS.DIR", "");
  // The exact spelling FMS.DIR is writable and only the other is read-only, so all spellings must
  // be checked before the first is removed.
  ChangeMode(drives.dir.Write("fms.dir", ""), 0, S_IWUSR);
  const Status refused = drives.files.Delete("D:\\FMS.DIR");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().reason, reason::kAccessDenied);
  EXPECT_TRUE(std::filesystem::exists(drives.dir / "FMS.DIR"));
  EXPECT_TRUE(std::filesystem::exists(drives.dir / "fms.dir"));
}

// Byte 90h is É in code page 437, which is U+00C9, or C3 89 in UTF-8. The name is translated on
// the way to the host and matched back on lookup.
TEST(FileServices, ANameWithBytesFrom80hUpIsCreatedInUtf8) {
  HostDrives drives;
  Result<OpenFile> created = drives.files.Create("D:\\CAF\x90.ZIP");
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE(created.value().Close().ok());
  EXPECT_TRUE(std::filesystem::exists(drives.dir / "CAF\xC3\x89.ZIP"));
  EXPECT_FALSE(std::filesystem::exists(drives.dir / "CAF\x90.ZIP"));
  EXPECT_TRUE(drives.files.Open("D:\\caf\x90.zip", Access::kRead, Sharing::kDenyNone).ok());
  const Result<OpenFile> again = drives.files.Create("D:\\CAF\x90.ZIP");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().reason, reason::kAccessDenied);
  // Trailing blanks and a lone dot are no part of the name created.
  Result<OpenFile> blanks = drives.files.Create("D:\\NEW  .TXT  ");
  ASSERT_TRUE(blanks.ok());
  // The blanks before the dot are dropped as well as those at the end, so the name and the
  // extension are trimmed separately.
  EXPECT_TRUE(std::filesystem::exists(drives.dir / "NEW.TXT"));
  Result<OpenFile> dot = drives.files.Create("D:\\BARE.");
  ASSERT_TRUE(dot.ok());
  EXPECT_TRUE(std::filesystem::exists(drives.dir / "BARE"));
}

TEST(FileServices, WritingNoBytesCutsTheFileAtThePosition) {
  HostDrives drives;
  const auto path = drives.dir.Write("DATA.TXT", "0123456789");
  Result<OpenFile> file =
      drives.files.Open("D:\\DATA.TXT", Access::kReadWrite, Sharing::kCompatibility);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value().Seek(4, SeekFrom::kStart).value(), 4);
  // Written at position 4, the two bytes leave 0123ab6789 and the position at 6.
  EXPECT_EQ(file.value().Write(Bytes("ab")).value(), 2u);
  // The empty write succeeds with a count of 0 and cuts off 6789, so the end is now at 6.
  EXPECT_EQ(file.value().Write({}).value(), 0u);
  EXPECT_EQ(file.value().Seek(0, SeekFrom::kEnd).value(), 6);
  // Three back from 6 is 3, and reading from there gives 3ab.
  EXPECT_EQ(file.value().Seek(-3, SeekFrom::kCurrent).value(), 3);
  EXPECT_EQ(ReadRest(file.value()), "3ab");
  ASSERT_TRUE(file.value().Close().ok());
  EXPECT_EQ(ReadFile(path), "0123ab");
}

// The device is known by the name before the extension, in any case, so nul.txt and Nul.Bat are
// NUL too.
TEST(FileServices, NulIsTheNullDeviceInAnyDirectoryThatExists) {
  HostDrives drives;
  drives.dir.MakeDir("BBS");
  for (const char* path : {"NUL", "D:\\BBS\\nul.txt", "D:\\BBS\\Nul.Bat"}) {
    Result<OpenFile> device = drives.files.Open(path, Access::kReadWrite, Sharing::kCompatibility);
    ASSERT_TRUE(device.ok()) << path;
    EXPECT_TRUE(device.value().Information().characterDevice);
    EXPECT_FALSE(device.value().Information().console);
    // The write reports all 4 bytes as taken, yet the read after it meets the end of the file at
    // once.
    EXPECT_EQ(device.value().Write(Bytes("gone")).value(), 4u);
    EXPECT_EQ(ReadRest(device.value()), "");
  }
  // Creating NUL opens the device instead of failing as for an existing file, and no host file
  // appears.
  Result<OpenFile> created = drives.files.Create("D:\\NUL");
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(created.value().Information().characterDevice);
  EXPECT_FALSE(std::filesystem::exists(drives.dir / "NUL"));
  // The directory is checked even for a device name.
  const Result<OpenFile> nowhere =
      drives.files.Open("D:\\NOWHERE\\NUL", Access::kRead, Sharing::kDenyNone);
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error().reason, reason::kPathNotFound);
}

TEST(FileServices, OtherDosDevicesAreNotProvided) {
  HostDrives drives;
  // An extension does not hide the device here either. An ordinary lookup would report a missing
  // file; access denied shows that the names are recognised and refused.
  for (const char* path : {"AUX", "PRN", "COM1", "LPT2.TXT", "CLOCK$"}) {
    const Result<OpenFile> device =
        drives.files.Open(path, Access::kWrite, Sharing::kCompatibility);
    ASSERT_FALSE(device.ok()) << path;
    EXPECT_EQ(device.error().reason, reason::kAccessDenied) << path;
  }
}

// NULL is not the DOS name NUL, so the character device has to be recognised by the kind of host
// file opened.
TEST(FileServices, AHostPathToACharacterDeviceIsACharacterDevice) {
  HostDrives drives;
  Result<OpenFile> device =
      drives.files.Open("C:\\DEV\\NULL", Access::kWrite, Sharing::kCompatibility);
  ASSERT_TRUE(device.ok());
  EXPECT_TRUE(device.value().Information().characterDevice);
  // A device has no length, so seeking to its end gives position 0.
  EXPECT_EQ(device.value().Seek(0, SeekFrom::kEnd).value(), 0);
}

TEST(FileServices, ConWithoutAControllingTerminalIsACharacterDeviceFailure) {
  // setsid changes the whole process, so it runs in a child and the test program keeps its
  // terminal. It also fails for a process group leader, which a freshly forked child is not.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();  // no controlling terminal any more
    // A failed expectation in the child would not reach the parent's test results, so the outcome
    // travels back as the exit status.
    bool asExpected = false;
    {
      // The inner block destroys the drives before _exit, which runs no destructors.
      HostDrives drives;
      const Result<OpenFile> console =
          drives.files.Open("CON", Access::kWrite, Sharing::kCompatibility);
      // The order of the tests matters: the error is read only after a failed open, and the device
      // error only when there is one.
      asExpected = !console.ok() && console.error().device &&
                   console.error().device->code == device::kGeneralFailure &&
                   !console.error().device->onDisk;
    }
    ::_exit(asExpected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so WIFEXITED is asked first and a crash fails
  // the test.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace korvan::host
