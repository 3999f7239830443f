#pragma once
// Device errors: what DOS would hand to the critical-error handler. They never come
// back as a status and never bring up an abort-retry-fail prompt; each becomes the
// failure of the first row of the table that applies, attributed to the call site of
// the service that met it.

#include <cstdint>

#include "host/files/HostError.h"
#include "runtime/failure/Failure.h"

namespace korvan {

// The table: a sharing or lock violation 70, write-protected 70, no such unit 68, out
// of paper 27, write fault 25, not ready on a disk 71, unknown media on a disk 72, not
// ready on a character device 24, anything else 57.
int DeviceErrorFailure(std::uint8_t code, bool onDisk, bool sharingViolation);

// Raises the failure for a host result that carries a device error. Its extended error
// marks a sharing or lock violation from version 3.0 on.
[[noreturn]] void TranslateDeviceError(const host::HostError& error,
                                       const host::DosVersion& version,
                                       Site where = Site::current());

}  // namespace korvan
