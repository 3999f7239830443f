#pragma once
// How a refusal of the host becomes a failure where the channels meet it.

#include "host/files/HostError.h"
#include "runtime/failure/Failure.h"

namespace korvan {

// Whether the extended error (known from version 3.0 on) is a sharing or lock violation.
bool IsSharingRefusal(const host::HostError& error, const host::DosVersion& version);
// 70 "Permission denied" for a sharing or lock violation, else 75 "Path/File access error".
int AccessRefusal(const host::HostError& error, const host::DosVersion& version);
// A refused read, write, seek or close: a device error is translated; on a character
// device 57 "Device I/O error"; else 70 or 75.
[[noreturn]] void RaiseRefusal(const host::HostError& error, const host::DosVersion& version,
                               bool characterDevice, Site where);

}  // namespace korvan
