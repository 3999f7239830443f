/*
 * Maps a device error to a failure number and throws it for the caller's site.
 */
#include "runtime/failure/DeviceError.h"

namespace korvan {

int DeviceErrorFailure(std::uint8_t code, bool onDisk, bool sharingViolation) {
  // Tested before the code, so a sharing violation gives 70 even if the code says not ready.
  if (sharingViolation) return failure::kPermissionDenied;
  switch (code) {
    case host::device::kWriteProtected:
      return failure::kPermissionDenied;
    case host::device::kUnknownUnit:
      return failure::kDeviceUnavailable;
    case host::device::kOutOfPaper:
      return failure::kOutOfPaper;
    case host::device::kWriteFault:
      return failure::kDeviceFault;
    case host::device::kNotReady:
      return onDisk ? failure::kDiskNotReady : failure::kDeviceTimeout;
    case host::device::kUnknownMedia:
      // Off a disk this code falls through to the general failure 57.
      if (onDisk) return failure::kDiskMediaError;
      break;
    default:
      break;
  }
  return failure::kDeviceIoError;
}

void TranslateDeviceError(const host::HostError& error, const host::DosVersion& version,
                          Site where) {
  const bool sharing = host::IsSharingViolation(error, version);
  // Without device details a default value stands in, so the sharing test still counts.
  const host::DeviceError device = error.device.value_or(host::DeviceError{});
  RaiseFailure(DeviceErrorFailure(device.code, device.onDisk, sharing), where);
}

}  // namespace korvan
