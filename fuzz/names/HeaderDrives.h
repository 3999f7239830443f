#pragma once
// The drives of one fuzz input, told by its first three bytes so that a seed reads as
// text ("C2E..."): the current drive's letter; the depth of every drive's current
// directory ('0' is the root, then one directory more per step, up to 31); and the last
// letter of the drives that exist (A: up to it, and the current drive). Each drive's
// current directory is a different run of valid 8.3 directory names, so every character
// that is not of the name's own making is one a full path may hold.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/names/FullPath.h"

namespace korvan::fuzz {

inline constexpr std::size_t kHeaderLength = 3;

class HeaderDrives : public DriveQuery {
 public:
  // header holds kHeaderLength bytes.
  explicit HeaderDrives(std::string_view header);

  int CurrentDrive() const override { return current_; }
  std::optional<std::string> CurrentDirectory(int drive) const override;
  bool Exists(int drive) const { return drive == current_ || (drive >= 0 && drive <= last_); }

 private:
  int current_ = 0;
  int depth_ = 0;
  int last_ = 0;
};

}  // namespace korvan::fuzz
