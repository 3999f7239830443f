#pragma once
// The pieces of the listing scan that stand on their own.

#include <optional>
#include <string_view>

#include "mover/Mover.h"

namespace korvan {

// Cuts listingLine into entryName, areaDir and entryDescription and builds filesBbsLine,
// filesBbsPath, moveLine and sourcePath from them, in that order. Failure 5 for a
// negative descLength.
void CutListingEntry(MoverValues& values, Site where = Site::current());
// The same in two parts: the fields and sourcePath, which every line needs, and the
// texts only a waiting upload needs (filesBbsLine, filesBbsPath, moveLine).
void CutListingFields(MoverValues& values, Site where = Site::current());
void JoinEntryTexts(MoverValues& values, Site where = Site::current());
// Whether no line of the listing can make those texts longer than a text may be: then
// building them only for a waiting upload changes nothing a run shows, since they can
// fail only by growing too long.
bool EntryTextsAlwaysFit(const MoverValues& values);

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
