#pragma once
// Moving one file without ever replacing another, and without a moment where the file
// is lost or stands complete in two places under its own name.

#include <string>

namespace korvan::host {

struct MoveOutcome {
  bool moved = false;
  int error = 0;  // errno of what refused the move; EEXIST when the destination exists
};

// Within one file system: a rename that cannot replace. Across file systems: a copy
// under a temporary name in the destination's directory (a name DOS lookups never see),
// synced, renamed into place without replacing, and only then the source removed.
MoveOutcome MoveWithoutReplacing(const std::string& source, const std::string& destination);

// The prefix of the temporary names a move across file systems uses.
inline constexpr const char* kMoveTemporaryPrefix = "korvan+move.";

}  // namespace korvan::host
