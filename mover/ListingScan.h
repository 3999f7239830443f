#pragma once
// The pieces of the listing scan that stand on their own.

#include "mover/Mover.h"

namespace korvan {

// Cuts entry.listingLine into entryName, areaDir and entryDescription and builds
// filesBbsLine, filesBbsPath, moveLine and sourcePath from them, in that order; without
// withEntryTexts, sourcePath alone, as every line needs it. Failure 5 for a negative
// descLength.
void CutListingEntry(ListingEntry& entry, const RunSettings& settings, bool withEntryTexts = true,
                     Site where = Site::current());
// The texts only a waiting upload needs: filesBbsLine, filesBbsPath, moveLine.
void JoinEntryTexts(ListingEntry& entry, const RunSettings& settings, Site where = Site::current());
// Whether no line of the listing can make those texts longer than a text may be: then
// building them only for a waiting upload changes nothing a run shows, since they can
// fail only by growing too long.
bool EntryTextsAlwaysFit(const RunSettings& settings);

}  // namespace korvan
