#pragma once
// The text value of a text item's collected bytes: leading spaces, tabs and LFs are
// skipped; after a double quote the value runs to the next double quote (or the end),
// unchanged; otherwise it is the rest with trailing spaces removed (tabs stay).

#include <string_view>

#include "runtime/text/Text.h"

namespace korvan {

Text TextItemValue(std::string_view itemBytes);

}  // namespace korvan
