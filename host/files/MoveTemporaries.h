#pragma once
// The names under which a move across file systems keeps its copy until the copy is
// whole: a killed move leaves one behind, which the next move into that directory removes.

#include <string_view>

namespace korvan::host {

// The prefix of the temporary names a move across file systems uses. No DOS name has
// '+', so a temporary never stands for an upload.
inline constexpr const char* kMoveTemporaryPrefix = "korvan+move.";

inline bool IsMoveTemporaryName(std::string_view name) {
  return name.starts_with(kMoveTemporaryPrefix);
}

}  // namespace korvan::host
