// Device errors become failures by the first row of the table that applies.

#include <gtest/gtest.h>

#include <cerrno>

#include "host/files/ErrnoTable.h"
#include "runtime/failure/DeviceError.h"

namespace korvan {
namespace {

// The same code can give different failures, so the order of the checks matters. kNotReady is
// kPermissionDenied when sharing is set, else kDiskNotReady on a disk and kDeviceTimeout on a
// character device.
TEST(DeviceError, EachDeviceErrorHasItsFailure) {
  struct Row {
    std::uint8_t code;
    bool onDisk;
    bool sharing;
    int failure;
  };
  // clang-format off
  const Row rows[] = {
      {host::device::kGeneralFailure, true, true, failure::kPermissionDenied},
      {host::device::kNotReady, true, true, failure::kPermissionDenied},
      {host::device::kWriteProtected, true, false, failure::kPermissionDenied},
      {host::device::kUnknownUnit, true, false, failure::kDeviceUnavailable},
      {host::device::kOutOfPaper, false, false, failure::kOutOfPaper},
      {host::device::kWriteFault, false, false, failure::kDeviceFault},
      {host::device::kNotReady, true, false, failure::kDiskNotReady},
      {host::device::kUnknownMedia, true, false, failure::kDiskMediaError},
      {host::device::kNotReady, false, false, failure::kDeviceTimeout},
      {host::device::kUnknownMedia, false, false, failure::kDeviceIoError},
      {host::device::kGeneralFailure, true, false, failure::kDeviceIoError},
      {host::device::kGeneralFailure, false, false, failure::kDeviceIoError},
      {3, true, false, failure::kDeviceIoError},
  };
  // clang-format on
  for (const Row& row : rows) {
    // The code is widened to int for the message because a std::uint8_t would be printed as a
    // character.
    EXPECT_EQ(DeviceErrorFailure(row.code, row.onDisk, row.sharing), row.failure)
        << "code " << int{row.code} << (row.onDisk ? " on a disk" : " on a character device");
  }
}

// Gives the number of the failure that TranslateDeviceError throws, or 0 if it returns without
// throwing.
int RaisedFor(const host::HostError& error, host::DosVersion version = {}) {
  try {
    TranslateDeviceError(error, version);
  } catch (const Failure& failure) {
    return failure.number;
  }
  return 0;
}

TEST(DeviceError, HostResultsReachTheTable) {
  using host::ErrorFromCondition;
  using host::ErrorFromErrno;
  using host::Operation;
  // These go the whole way: a host condition or errno first becomes a HostError, and that is then
  // translated to a failure number.
  EXPECT_EQ(RaisedFor(ErrorFromCondition(host::Condition::kDriveNotReady, Operation::kOpen)),
            failure::kDiskNotReady);
  EXPECT_EQ(RaisedFor(ErrorFromErrno(EROFS, Operation::kCreate)), failure::kPermissionDenied);
  EXPECT_EQ(RaisedFor(ErrorFromErrno(EIO, Operation::kRead)), failure::kDeviceIoError);
  // A device error marked as a lock violation, as DOS 3.0 and later report one.
  host::HostError locked = ErrorFromErrno(EIO, Operation::kRead);
  // Only the extended code changes. The plain EIO read above gives kDeviceIoError, so the
  // different result below comes from this field alone.
  locked.extended = host::extended::kLockViolation;
  EXPECT_EQ(RaisedFor(locked), failure::kPermissionDenied);
  // For DOS 2.10 the extended code has no effect, and the same error is again a plain
  // kDeviceIoError.
  EXPECT_EQ(RaisedFor(locked, host::DosVersion{2, 10}), failure::kDeviceIoError);
}

}  // namespace
}  // namespace korvan
