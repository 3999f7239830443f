#pragma once
// The drive letters and the host directories they stand for. KORVAN_DRIVE_<L> maps a
// letter onto a host directory (a relative one is taken from the host's current
// directory); C: is "/" unless mapped elsewhere; every other letter is unmapped and is a
// drive that does not exist. The current drive is the one whose host directory is the
// longest prefix of the host's current directory, and the rest of that path, each
// component as DOS sees it and in capitals, is its current directory; every other
// drive's current directory is its root.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/system/System.h"

namespace korvan::host {

inline constexpr int kDriveCount = 26;

class DriveMap {
 public:
  // hostCurrentDirectory: the host's current directory as the kernel tells it (an
  // absolute path with no symbolic link on it), or empty when it cannot be had (then no
  // drive holds it).
  DriveMap(const Environment& environment, std::string_view hostCurrentDirectory);

  // The host directory of a drive (0 = A:), or nothing for an unmapped letter.
  const std::optional<std::string>& Root(int drive) const;
  // Nothing when no drive holds the host's current directory.
  std::optional<int> currentDrive() const { return currentDrive_; }
  // The drive's current directory with "\" separators, without a leading or trailing
  // one ("" for the root); nothing for an unmapped letter.
  std::optional<std::string> CurrentDirectory(int drive) const;

  // False when a component of the current directory below its drive has no visible DOS
  // name (a blank, a backslash, a character code page 437 lacks, ...): DOS cannot name
  // the directory the program runs in.
  bool currentDirectoryNamed() const { return currentDirectoryNamed_; }

  // One component of the current directory below its drive.
  struct CurrentComponent {
    std::string hostName;  // as the host spells it
    std::string folded;    // its DOS name, folded
  };
  const std::vector<CurrentComponent>& currentComponents() const { return currentComponents_; }

 private:
  void TakeCurrentDirectory(std::string_view below);

  std::vector<std::optional<std::string>> roots_;
  std::optional<int> currentDrive_;
  std::string currentDirectory_;
  std::vector<CurrentComponent> currentComponents_;
  bool currentDirectoryNamed_ = true;
};

// The host's current directory, or "" when it cannot be read.
std::string HostCurrentDirectory();

}  // namespace korvan::host
