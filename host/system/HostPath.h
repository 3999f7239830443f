#pragma once
// Host paths as strings: joining a name to a directory, and taking a path apart at its
// last "/". Nothing here looks at the file system.

#include <string>
#include <string_view>

namespace korvan::host {

// The host path of a name in a host directory.
std::string JoinHostPath(std::string_view directory, std::string_view name);
// The directory that holds the last component: "/" for one at the root, "." for a bare
// name.
std::string HostParent(const std::string& path);
// The last component.
std::string HostBaseName(const std::string& path);

}  // namespace korvan::host
