#include "runtime/channels/HostRefusal.h"

#include "runtime/failure/DeviceError.h"

namespace korvan {

bool IsSharingRefusal(const host::HostError& error, const host::DosVersion& version) {
  const std::optional<std::uint8_t> extended = host::ExtendedError(error, version);
  return extended && (*extended == host::extended::kSharingViolation ||
                      *extended == host::extended::kLockViolation);
}

int AccessRefusal(const host::HostError& error, const host::DosVersion& version) {
  return IsSharingRefusal(error, version) ? failure::kPermissionDenied : failure::kPathFileAccess;
}

void RaiseRefusal(const host::HostError& error, const host::DosVersion& version,
                  bool characterDevice, Site where) {
  if (error.device) TranslateDeviceError(error, version, where);
  if (characterDevice) RaiseFailure(failure::kDeviceIoError, where);
  RaiseFailure(AccessRefusal(error, version), where);
}

}  // namespace korvan
