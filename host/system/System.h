#pragma once
// The process's view of the system: its arguments and environment, the DOS version it
// reports, and what becomes of a failed allocation.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::host {

struct DosVersion {
  int major = 6;
  int minor = 22;
  bool AtLeast(int wantMajor, int wantMinor) const {
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
  }
};

// "6.22" unless KORVAN_DOS_VERSION=<major>.<minor> says otherwise.
DosVersion ParseDosVersion(std::optional<std::string_view> setting);

class Environment {
 public:
  Environment(int argc, char** argv, char** envp);
  Environment(std::vector<std::string> arguments, std::vector<std::string> entries);

  // argv[1..] joined with single blanks.
  std::string CommandTail() const;
  // The entries in their order, as "NAME=value".
  const std::vector<std::string>& entries() const { return entries_; }
  // The value of the first entry named exactly name.
  std::optional<std::string> Get(std::string_view name) const;

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> entries_;
};

bool LocaleIsUtf8(const Environment& environment);

// Until RaiseOnFailedAllocation, an allocation that fails writes report to standard
// output, puts the terminal back, removes the run's lock file and ends the process with
// exitCode: before the program's own failure reports exist, and when even the exception
// that would carry the failure cannot be made. report must live as long as the process.
void EndOnFailedAllocation(std::string_view report, int exitCode);
// From now on a failed allocation throws std::bad_alloc again.
void RaiseOnFailedAllocation();

}  // namespace korvan::host
