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

// Every failure the program can raise: its number, its name in the code (so call sites
// read as what they mean) and the message its report shows, in one table.
#define KORVAN_FAILURES(FAILURE)                                \
  FAILURE(5, kIllegalFunctionCall, "Illegal function call")     \
  FAILURE(6, kOverflow, "Overflow")                             \
  FAILURE(7, kOutOfMemory, "Out of memory")                     \
  FAILURE(11, kDivisionByZero, "Division by zero")              \
  FAILURE(13, kTypeMismatch, "Type mismatch")                   \
  FAILURE(14, kOutOfStringSpace, "Out of string space")         \
  FAILURE(24, kDeviceTimeout, "Device timeout")                 \
  FAILURE(25, kDeviceFault, "Device fault")                     \
  FAILURE(27, kOutOfPaper, "Out of paper")                      \
  FAILURE(52, kBadFileNameOrNumber, "Bad file name or number")  \
  FAILURE(53, kFileNotFound, "File not found")                  \
  FAILURE(54, kBadFileMode, "Bad file mode")                    \
  FAILURE(55, kFileAlreadyOpen, "File already open")            \
  FAILURE(57, kDeviceIoError, "Device I/O error")               \
  FAILURE(61, kDiskFull, "Disk full")                           \
  FAILURE(62, kInputPastEnd, "Input past end of file")          \
  FAILURE(64, kBadFileName, "Bad file name")                    \
  FAILURE(67, kTooManyFiles, "Too many files")                  \
  FAILURE(68, kDeviceUnavailable, "Device unavailable")         \
  FAILURE(70, kPermissionDenied, "Permission denied")           \
  FAILURE(71, kDiskNotReady, "Disk not ready")                  \
  FAILURE(72, kDiskMediaError, "Disk-media error")              \
  FAILURE(73, kAdvancedFeature, "Advanced feature unavailable") \
  FAILURE(75, kPathFileAccess, "Path/File access error")        \
  FAILURE(76, kPathNotFound, "Path not found")

namespace failure {
#define KORVAN_FAILURE_NUMBER(number, name, message) inline constexpr int name = number;
KORVAN_FAILURES(KORVAN_FAILURE_NUMBER)
#undef KORVAN_FAILURE_NUMBER
}  // namespace failure

namespace fatal {
inline constexpr std::string_view kRequiresDos210 = "Requires DOS 2.10 or later";
inline constexpr std::string_view kMemoryArena = "DOS memory-arena error";
inline constexpr std::string_view kFarHeapCorrupt = "Far heap corrupt";
inline constexpr std::string_view kNoDrive = "Current directory is on no drive";
inline constexpr std::string_view kNoDosName = "Current directory has no DOS name";
}  // namespace fatal

}  // namespace korvan
