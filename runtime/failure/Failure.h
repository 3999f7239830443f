#pragma once
// Raising failures. No service returns an error to the mover: each one raises a
// numbered failure, which unwinds to the run's end sequence (FailureReport) and
// ends the process with the report line. A failure remembers the mover's call
// site that led to it, so the report can show an address for it.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

// A place in the source: where a service was called. Used as a defaulted last argument,
// Site::current() names the caller's line (the compilers' location built-ins, which
// both g++ and clang honour through nested default arguments).
class Site {
 public:
  static constexpr Site current(const char* file = __builtin_FILE(),
                                unsigned line = __builtin_LINE()) noexcept {
    return Site(file, line);
  }
  constexpr Site() = default;
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  constexpr Site(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_ = "";
  unsigned line_ = 0;
};

// An ordinary failure, 1..255, with the call site it is attributed to.
struct Failure {
  int number = 0;
  bool labelled = true;  // false for failures of text assignment and joining
  Site where;
};

// A start-up or memory condition: reported by its message alone.
struct FatalCondition {
  std::string message;
};

[[noreturn]] void RaiseFailure(int number, Site where = Site::current());
// For the two shared text routines (assignment and joining), which belong to no step.
[[noreturn]] void RaiseUnlabelledFailure(int number, Site where = Site::current());
[[noreturn]] void RaiseFatal(std::string_view message);

// Failure numbers the program can raise, by name, so call sites read as what they mean.
namespace failure {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kAdvancedFeature = 73;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace failure

namespace fatal {
inline constexpr std::string_view kRequiresDos210 = "Requires DOS 2.10 or later";
inline constexpr std::string_view kMemoryArena = "DOS memory-arena error";
inline constexpr std::string_view kFarHeapCorrupt = "Far heap corrupt";
inline constexpr std::string_view kNoDrive = "Current directory is on no drive";
inline constexpr std::string_view kNoDosName = "Current directory has no DOS name";
}  // namespace fatal

}  // namespace korvan
