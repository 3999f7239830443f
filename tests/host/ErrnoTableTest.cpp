// The host's one table from errno (and its own conditions) to DOS reasons and device errors.

#include <gtest/gtest.h>

#include <cerrno>

#include "host/files/ErrnoTable.h"

namespace korvan::host {
namespace {

// A row expects either a DOS reason or a device error. Reason 0 goes with a device code of 0 or
// more, and since 0 is itself a code, -1 stands for none; onDisk counts only beside a device code.
struct Row {
  int errorNumber;
  Operation operation;
  Place place;
  std::uint8_t reason;  // 0: a device error
  std::uint8_t extended;
  int deviceCode;  // -1: none
  bool onDisk;
};

constexpr Operation kOpen = Operation::kOpen;
constexpr Operation kOpenW = Operation::kOpenForWriting;
constexpr Operation kCreate = Operation::kCreate;
constexpr Operation kWrite = Operation::kWrite;
constexpr Operation kRead = Operation::kRead;
constexpr Operation kDelete = Operation::kDelete;
constexpr Operation kLock = Operation::kLock;
constexpr Operation kSearch = Operation::kSearch;
constexpr Operation kMove = Operation::kMove;
// The place tells a missing file from a missing directory: ENOENT gives 2 at the name itself and 3
// on the way to it.
constexpr Place kName = Place::kName;
constexpr Place kWay = Place::kOnTheWay;
constexpr Place kChar = Place::kCharacterDevice;

// clang-format off
const Row kRows[] = {
    // errno        operation place  reason ext   device disk
    {ENOENT, kOpen, kName, 2, 2, -1, true},
    {ENOENT, kSearch, kWay, 3, 3, -1, true},
    {ENOTDIR, kOpen, kName, 3, 3, -1, true},
    {ENOTDIR, kSearch, kWay, 3, 3, -1, true},
    {EACCES, kOpen, kName, 5, 5, -1, true},
    {EPERM, kDelete, kName, 5, 5, -1, true},
    {EISDIR, kOpenW, kName, 5, 5, -1, true},
    {EEXIST, kCreate, kName, 5, 5, -1, true},
    {EMFILE, kOpen, kName, 4, 4, -1, true},
    {ENFILE, kCreate, kName, 4, 4, -1, true},
    {ENOSPC, kCreate, kName, 5, 0x52, -1, true},
    {EDQUOT, kCreate, kName, 5, 0x52, -1, true},
    {EWOULDBLOCK, kLock, kName, 5, 0x20, -1, true},
    {EROFS, kOpenW, kName, 0, 0x13, 0, true},
    {EROFS, kCreate, kName, 0, 0x13, 0, true},
    {EROFS, kDelete, kName, 0, 0x13, 0, true},
    {EIO, kRead, kName, 0, 0x1F, 12, true},
    {EIO, kWrite, kChar, 0, 0x1F, 12, false},
    {ENXIO, kOpen, kChar, 0, 0x1F, 12, false},
    {ELOOP, kOpen, kName, 0, 0x1F, 12, true},
    {EEXIST, kOpen, kName, 0, 0x1F, 12, true},  // only a create expects it
    {EROFS, kOpen, kName, 0, 0x1F, 12, true},   // a read-only open never meets it
    // A move: its report tells a name taken, a lock held and a full disk apart.
    {EEXIST, kMove, kName, 5, 0x50, -1, true},
    {ENOTEMPTY, kMove, kName, 5, 0x50, -1, true},
    {EWOULDBLOCK, kMove, kName, 5, 0x20, -1, true},
    {ENOSPC, kMove, kName, 5, 0x27, -1, true},
    {EFBIG, kMove, kName, 5, 0x27, -1, true},
    {ENOENT, kMove, kName, 2, 2, -1, true},
    {ENOTDIR, kMove, kName, 3, 3, -1, true},
    {EROFS, kMove, kName, 5, 5, -1, true},
    {ETXTBSY, kMove, kName, 5, 5, -1, true},
    {ETXTBSY, kOpenW, kName, 0, 0x1F, 12, true},  // only a move expects it
    {EIO, kMove, kName, 0, 0x1F, 12, true},
};
// clang-format on

TEST(ErrnoTable, GivesTheDosReasonOrDeviceErrorOfEachHostResult) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message()
                 << "errno " << row.errorNumber << " on " << OperationName(row.operation));
    // The same errno changes meaning with the operation. EROFS is write protection, 13h with code
    // 0, on a create; a plain denial, 5, on a move; and the general failure, 1Fh with code 12, on
    // an open for reading, which does not expect it.
    const HostError error = ErrorFromErrno(row.errorNumber, row.operation, row.place);
    EXPECT_EQ(error.reason, row.reason);
    // The extended error keeps apart what reason 5 lumps together: a lock held by another gives
    // 20h and a full disk on a create gives 52h.
    EXPECT_EQ(error.extended, row.extended);
    EXPECT_EQ(error.errorNumber, row.errorNumber);
    EXPECT_EQ(error.operation, OperationName(row.operation));
    if (row.deviceCode < 0) {
      EXPECT_FALSE(error.device.has_value());
    } else {
      // Stops the test when there is no device error, because the next lines read through the
      // optional; later rows then go unchecked.
      ASSERT_TRUE(error.device.has_value());
      EXPECT_EQ(error.device->code, row.deviceCode);
      // EIO carries code 12 in both places, and only the place changes onDisk, which is false for
      // a character device.
      EXPECT_EQ(error.device->onDisk, row.onDisk);
    }
  }
}

TEST(ErrnoTable, AFullFileSystemEndsAWriteShortInsteadOfFailingIt) {
  // For these the bytes already written count as the result, since DOS reports a full disk by a
  // smaller count. ErrorFromErrno still has to know ENOSPC for a create or a move, which have no
  // count to shorten.
  EXPECT_TRUE(EndsWriteShort(ENOSPC));
  EXPECT_TRUE(EndsWriteShort(EDQUOT));
  EXPECT_TRUE(EndsWriteShort(EFBIG));
  EXPECT_FALSE(EndsWriteShort(EIO));
  EXPECT_FALSE(EndsWriteShort(EACCES));
}

TEST(ErrnoTable, GivesTheHostsOwnConditions) {
  struct ConditionRow {
    Condition condition;
    std::uint8_t reason;
    int deviceCode;
  };
  // clang-format off
  const ConditionRow rows[] = {
      {Condition::kNameNotFound, 2, -1}, {Condition::kPathNotFound, 3, -1},
      {Condition::kNoSuchDrive, 3, -1},  {Condition::kNotADosName, 3, -1},
      {Condition::kReadOnly, 5, -1},     {Condition::kNotAFile, 5, -1},
      {Condition::kUnprovided, 5, -1},   {Condition::kNoMoreFiles, 18, -1},
      {Condition::kDriveNotReady, 0, 2},
  };
  // clang-format on
  for (const ConditionRow& row : rows) {
    const HostError error = ErrorFromCondition(row.condition, Operation::kOpen);
    EXPECT_EQ(error.reason, row.reason);
    // No system call failed, so there is no errno to keep.
    EXPECT_EQ(error.errorNumber, 0);
    if (row.deviceCode < 0) {
      EXPECT_FALSE(error.device.has_value());
    } else {
      ASSERT_TRUE(error.device.has_value());
      EXPECT_EQ(error.device->code, row.deviceCode);
      EXPECT_TRUE(error.device->onDisk);
    }
  }
}

TEST(ErrnoTable, ExtendedErrorsExistFromVersionThreeOn) {
  const HostError sharing = ErrorFromErrno(EWOULDBLOCK, Operation::kLock);
  // The value sits in the error at any version; the version only decides whether it is handed out.
  // Version 2.10 gets none and has reason 5 to go by.
  EXPECT_EQ(ExtendedError(sharing, DosVersion{3, 0}), std::optional<std::uint8_t>(0x20));
  EXPECT_EQ(ExtendedError(sharing, DosVersion{6, 22}), std::optional<std::uint8_t>(0x20));
  EXPECT_EQ(ExtendedError(sharing, DosVersion{2, 10}), std::nullopt);
}

}  // namespace
}  // namespace korvan::host
