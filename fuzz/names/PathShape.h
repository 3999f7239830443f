#pragma once
// The shape every full path has, whatever name it was made from.

#include <string_view>

namespace korvan::fuzz {

// A character a full path may hold after its drive letter: no a..z, no control
// character, none of " + , : ; < = > [ ] | (the colon only after the drive letter).
bool MayStandInFullPath(char c);

// A component between separators: empty, or a base name of 1 to 8 characters without a
// dot, then perhaps a dot and an extension of up to 3 characters without a dot. So it is
// never "." or "..".
bool IsEightDotThree(std::string_view component);

// The last component (after the last "\" or "/") holds "*" or "?".
bool LastComponentIsPattern(std::string_view path);

}  // namespace korvan::fuzz
