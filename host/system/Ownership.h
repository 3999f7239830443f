#pragma once
// Whose files a run makes: a run of root's in a directory of another user's leaves files
// that user cannot write.

#include <optional>
#include <string>

namespace korvan::host {

// When the process's effective user is root and its current directory belongs to
// another user: that user's name, or the number where the user database has no name for
// it. Nothing otherwise, and when the directory cannot be looked at.
std::optional<std::string> OtherOwnerOfCurrentDirectoryUnderRoot();

}  // namespace korvan::host
