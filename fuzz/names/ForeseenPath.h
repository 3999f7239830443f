#pragma once
// The full path of a plain name, worked out directly: a name of letters, digits and
// separators only (after an optional drive letter and colon), whose components are at
// most eight characters long, is placed after the drive and, unless it begins with a
// separator, the drive's current directory, in capitals and otherwise unchanged.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/names/FullPath.h"

namespace korvan::fuzz {

// The path before the 129-character limit is applied, or nothing when the name is not
// plain or the current directory it needs does not exist.
std::optional<std::string> ForeseePlainPath(std::string_view name, const DriveQuery& drives);

}  // namespace korvan::fuzz
