#pragma once
// What a host file service answers when it cannot do what was asked: a DOS reason (the
// error code a DOS call returns) or a device error (what DOS would hand to the
// critical-error handler), together with the extended error DOS would report for it and
// the errno and operation it came from. Host services never raise; they return these.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "host/system/System.h"

namespace korvan::host {

// DOS reasons the host answers.
namespace reason {
inline constexpr std::uint8_t kFileNotFound = 2;
inline constexpr std::uint8_t kPathNotFound = 3;
inline constexpr std::uint8_t kTooManyOpenFiles = 4;
inline constexpr std::uint8_t kAccessDenied = 5;
inline constexpr std::uint8_t kNoMoreFiles = 18;
}  // namespace reason

// Extended errors beyond the plain reasons (which are their own extended error).
namespace extended {
inline constexpr std::uint8_t kSharingViolation = 0x20;
inline constexpr std::uint8_t kLockViolation = 0x21;
inline constexpr std::uint8_t kDiskFull = 0x27;
inline constexpr std::uint8_t kFileExists = 0x50;
inline constexpr std::uint8_t kNoDirectoryEntry = 0x52;
// A device error's extended error is this plus its code.
inline constexpr std::uint8_t kDeviceErrorBase = 0x13;
}  // namespace extended

// Device error codes, as the critical-error handler receives them.
namespace device {
inline constexpr std::uint8_t kWriteProtected = 0;
inline constexpr std::uint8_t kUnknownUnit = 1;
inline constexpr std::uint8_t kNotReady = 2;
inline constexpr std::uint8_t kUnknownMedia = 7;
inline constexpr std::uint8_t kOutOfPaper = 9;
inline constexpr std::uint8_t kWriteFault = 10;
inline constexpr std::uint8_t kGeneralFailure = 12;
}  // namespace device

struct DeviceError {
  std::uint8_t code = device::kGeneralFailure;
  bool onDisk = true;  // false: the failing device is a character device
  bool operator==(const DeviceError&) const = default;
};

struct HostError {
  std::uint8_t reason = 0;  // the DOS reason; 0 when this is a device error
  std::uint8_t extended = 0;
  std::optional<DeviceError> device;
  int errorNumber = 0;         // the errno met, 0 when the condition is the host's own
  std::string_view operation;  // the host operation that met it: "open", "write", ...
};

// The extended error of a failed call, as DOS function 59h gives it: only from
// version 3.0 on.
std::optional<std::uint8_t> ExtendedError(const HostError& error, const DosVersion& version);
// Whether that extended error is a sharing or lock violation.
bool IsSharingViolation(const HostError& error, const DosVersion& version);

// A value, or the HostError that prevented it. Must be looked at.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(HostError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const HostError& error() const { return std::get<1>(state_); }
  // The error, or null where there is a value: an error is passed on in one line,
  //   if (const HostError* error = located.failed()) return *error;
  const HostError* failed() const { return std::get_if<1>(&state_); }

 private:
  std::variant<T, HostError> state_;
};

struct Done {};
using Status = Result<Done>;

}  // namespace korvan::host
