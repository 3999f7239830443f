#pragma once
// The pieces of the listing scan that stand on their own.

#include <string_view>

#include "mover/Mover.h"

namespace korvan {

// Cuts listingLine into entryName, areaDir and entryDescription and builds filesBbsLine,
// filesBbsPath, moveLine and sourcePath from them, in that order. Failure 5 for a
// negative descLength.
void CutListingEntry(MoverValues& values, Site where = Site::current());

// False for an entry whose name field holds \ / : * ? or a blank before its last other
// character, or whose area holds \ / : a blank or a control byte: such a line could name
// a pattern of uploads, reach outside the upload directory or the download tree, or break
// the batch file into extra command lines or words.
bool EntryStaysInItsTree(std::string_view entryName, std::string_view areaDir);

}  // namespace korvan
