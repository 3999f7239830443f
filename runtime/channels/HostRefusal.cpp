/*
 * Turns a refused host call into a raised failure, choosing the number by error and channel kind.
 */
#include "runtime/channels/HostRefusal.h"

#include "runtime/failure/DeviceError.h"

namespace korvan {

bool IsSharingRefusal(const host::HostError& error, const host::DosVersion& version) {
  return host::IsSharingViolation(error, version);
}

int AccessRefusal(const host::HostError& error, const host::DosVersion& version) {
  return IsSharingRefusal(error, version) ? failure::kPermissionDenied : failure::kPathFileAccess;
}

void RaiseRefusal(const host::HostError& error, const host::DosVersion& version,
                  bool characterDevice, Site where) {
  // Tested before characterDevice, so a device error met on a character device is translated
  // instead of becoming a plain 57.
  if (error.device) TranslateDeviceError(error, version, where);
  if (characterDevice) RaiseFailure(failure::kDeviceIoError, where);
  RaiseFailure(AccessRefusal(error, version), where);
}

}  // namespace korvan
