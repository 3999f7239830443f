#pragma once
// The drive letters and the host directories they stand for. KORVAN_DRIVE_<L> maps a
// letter onto a host directory (a relative one is taken from the host's current
// directory); C: is "/" unless mapped elsewhere; every other letter is unmapped and is a
// drive that does not exist. The current drive is the one whose host directory is the
// longest prefix of the host's current directory, and the rest of that path is its
// current directory; every other drive's current directory is its root.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/system/System.h"

namespace korvan::host {

inline constexpr int kDriveCount = 26;

class DriveMap {
 public:
  // hostCurrentDirectory: the host's current directory as an absolute path, or empty
  // when it cannot be had (then no drive holds it).
  DriveMap(const Environment& environment, std::string_view hostCurrentDirectory);

  // The host directory of a drive (0 = A:), or nothing for an unmapped letter.
  const std::optional<std::string>& Root(int drive) const;
  // Nothing when no drive holds the host's current directory.
  std::optional<int> currentDrive() const { return currentDrive_; }
  // The drive's current directory with "\" separators, without a leading or trailing
  // one ("" for the root); nothing for an unmapped letter.
  std::optional<std::string> CurrentDirectory(int drive) const;

 private:
  std::vector<std::optional<std::string>> roots_;
  std::optional<int> currentDrive_;
  std::string currentDirectory_;
};

// The host's current directory, or "" when it cannot be read.
std::string HostCurrentDirectory();

}  // namespace korvan::host
