#pragma once
// Moving one file without ever replacing another, and without a moment where the file
// is lost or stands complete in two places under its own name.

#include <string>

namespace korvan::host {

enum class MoveRefusal { kNone, kExists, kNotFound, kAccessDenied, kDiskFull, kOther };

struct MoveOutcome {
  bool moved = false;
  MoveRefusal refusal = MoveRefusal::kNone;
  int error = 0;  // the errno behind the refusal
};

// What an errno means for a move.
MoveRefusal MoveRefusalOf(int error);

// Within one file system: a rename that cannot replace. Across file systems: a copy
// under a temporary name in the destination's directory (a name DOS lookups never see),
// synced, renamed into place without replacing, and only then the source removed.
MoveOutcome MoveWithoutReplacing(const std::string& source, const std::string& destination);

// For a destination that exists: when it is a whole copy of the source on another file
// system, with the source's size and modification time and the same bytes, it is what
// a move across file systems leaves when it is stopped after the copy was put in place
// and before the source was removed. That move is finished: the source is removed.
// Any other destination refuses with kExists; nothing is ever overwritten.
MoveOutcome FinishInterruptedMove(const std::string& source, const std::string& destination);

// The prefix of the temporary names a move across file systems uses.
inline constexpr const char* kMoveTemporaryPrefix = "korvan+move.";

}  // namespace korvan::host
