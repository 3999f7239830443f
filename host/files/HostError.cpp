/*
 * Ties a host error's extended code to the DOS version: below 3.0 there is none, so the sharing
 * check built on it is false there too.
 */
#include "host/files/HostError.h"

namespace korvan::host {

std::optional<std::uint8_t> ExtendedError(const HostError& error, const DosVersion& version) {
  if (!version.AtLeast(3, 0)) return std::nullopt;
  return error.extended;
}

bool IsSharingViolation(const HostError& error, const DosVersion& version) {
  const std::optional<std::uint8_t> extended = ExtendedError(error, version);
  return extended &&
         (*extended == extended::kSharingViolation || *extended == extended::kLockViolation);
}

}  // namespace korvan::host
