#pragma once
// Work that a run leaves undone: an upload passed over because its name is taken in
// its area, a listing line passed over because it could reach outside its tree, an
// interpreter that failed. Each is told in one line on standard error (unless that is
// the screen's terminal, where the operator sees the run) and makes a normal end exit
// with 2. A configured path on a drive letter with no setting is told too, once at the
// start, since it quietly turns every upload into one that is not waiting.

#include "mover/Mover.h"
#include "mover/UnsafeByte.h"

namespace korvan {

// Each tells its note about the entry, counts it as passed over and marks the run's work
// as left undone.
void PassOverUnsafeEntry(Runtime& run, const RunSettings& settings, const ListingEntry& entry,
                         UnsafeByte unsafe, Tally& tally);
void PassOverTakenName(Runtime& run, const RunSettings& settings, const ListingEntry& entry,
                       Tally& tally);
// Looks at how the interpreter ended.
void CheckInterpreterEnd(Runtime& run, const RunSettings& settings);

// Tells each drive letter of the listing file, the upload directory and the download
// base that has no KORVAN_DRIVE_ setting, once each, and an upload directory that does
// not exist on a drive that has one: the run cannot see the uploads.
void ReportUnsetDrives(Runtime& run, const RunSettings& settings);
void ReportMissingUploadDirectory(Runtime& run, const RunSettings& settings);

// The scan planned the found entry's move. uploadName: the upload's name as the upload
// directory finds it (LookedUpName of entryName).
void NotePlannedMove(const ListingEntry& entry, std::string uploadName, PlannedWork& work);
// An upload that an earlier line of the listing planned to move is passed over on every
// later line, into whatever area: told, and the run's work counts as left undone.
bool PassOverPlannedUpload(Runtime& run, const RunSettings& settings, const ListingEntry& entry,
                           const std::string& uploadName, PlannedWork& work);
// After the interpreter: each planned upload that is still waiting is told and leaves the
// run's work undone, whatever the interpreter's own status; with --verbose each that
// arrived in its area is told too.
void CheckPlannedMoves(Runtime& run, const RunSettings& settings, PlannedWork& work);
// The run's one summary line at a normal end (after the interpreter, or with nothing to
// do): "5 filed, 2 passed over, 1 stays waiting", or for a dry run "5 to file, 2 passed
// over". Written with --verbose, and without it when anything was passed over or stays.
void TellSummary(Runtime& run, const PlannedWork& work);

// From now on a failure met on the configuration file or the listing (as they are named
// now) is told with what their bytes say of its cause: lines ended by LF alone, a
// byte-order mark.
void WatchTextFiles(Runtime& run, const RunSettings& settings);
// After the scan: a listing whose first bytes show lines ended by LF alone (the whole
// file one line), or a byte-order mark (glued to the first name), is told, and the run's
// work counts as left undone.
void ReportListingShape(Runtime& run, const RunSettings& settings);
// After reading the configuration file: one that begins with a byte-order mark (glued to
// the listing's name) is told the same way. Lines ended by LF alone are not: where its
// items are read as meant they do no harm, and where not, the failure tells them.
void ReportConfigShape(Runtime& run, const RunSettings& settings);

}  // namespace korvan
