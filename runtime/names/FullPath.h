#pragma once
// Full paths. Every file name the mover hands to a file service is first made into one
// full path: a drive letter and a colon, the directories from the root, and a last
// component in the 8.3 form of DOS names, all a..z in capitals. The full path is what
// reaches the system and what the already-open test compares byte for byte. Names that
// break the rules fail here, before anything is opened, created or deleted.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/failure/Failure.h"
#include "runtime/text/Text.h"

namespace korvan {

// What MakeFullPath needs to know of the drives; the host's drive map provides it.
class DriveQuery {
 public:
  virtual ~DriveQuery() = default;
  virtual int CurrentDrive() const = 0;  // 0 = A:, 1 = B:, ...
  // The drive's current directory without leading or trailing backslash ("" for the root,
  // "BBS\\FILES" below it), or nothing when the drive does not exist.
  virtual std::optional<std::string> CurrentDirectory(int drive) const = 0;
};

struct FullPath {
  Text path;
  bool isPattern = false;  // the last component holds "*" or "?"
};

inline constexpr std::size_t kMaxFullPathLength = 129;

// The full path of name. A name without "X:" is on the current drive; one that does not
// begin with "\" or "/" after the drive is placed in that drive's current directory.
// "." and ".." components are folded; "/" separates like "\" and stays "/"; an empty
// component (a doubled separator) is kept. A base name longer than 8 characters gets a
// dot put in after its eighth; an extension keeps its first 3 characters.
// Failure 64 "Bad file name": a control character or one of " + , : ; < = > [ ] |, a
// stray character or third dot after "." or "..", a second dot in a component, ".."
// above the root, a result longer than 129 characters. Failure 68 "Device unavailable":
// the current directory of the drive is needed and the drive does not exist.
FullPath MakeFullPath(std::string_view name, const DriveQuery& drives,
                      Site where = Site::current());

}  // namespace korvan
