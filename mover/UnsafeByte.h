#pragma once
// The bytes of a listing entry that could not be moved safely.

#include <optional>
#include <string_view>

namespace korvan {

// The first byte of an entry that could not be moved safely, and where it stands.
struct UnsafeByte {
  bool inName = true;  // in the name field, else in the area
  char byte = 0;
};

// Nothing for an entry that stays in its trees. In the name field: \ / : * ? anywhere,
// or a blank before its last non-blank character. In the area: \ / : a blank or a byte
// below 20h. Such an entry could name a pattern of uploads, reach outside the upload
// directory or the download tree, or break its MOVE line into extra words or lines.
std::optional<UnsafeByte> FindUnsafeByte(std::string_view entryName, std::string_view areaDir);

}  // namespace korvan
