#include "host/files/HostError.h"

namespace korvan::host {

std::optional<std::uint8_t> ExtendedError(const HostError& error, const DosVersion& version) {
  if (!version.AtLeast(3, 0)) return std::nullopt;
  return error.extended;
}

}  // namespace korvan::host
