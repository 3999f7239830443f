#pragma once
// Work that a run leaves undone: an upload passed over because its name is taken in
// its area, a listing line passed over because it could reach outside its tree, an
// interpreter that failed. Each is told in one line on standard error (unless that is
// the screen's terminal, where the operator sees the run) and makes a normal end exit
// with 2. A configured path on a drive letter with no setting is told too, once at the
// start, since it quietly turns every upload into one that is not waiting.

#include "mover/ListingScan.h"
#include "mover/Mover.h"

namespace korvan {

// Each tells its note and marks the run's work as left undone.
void PassOverUnsafeEntry(Runtime& run, const MoverValues& values, UnsafeByte unsafe);
void PassOverTakenName(Runtime& run, const MoverValues& values);
// Looks at how the interpreter ended.
void CheckInterpreterEnd(Runtime& run, const MoverValues& values);

// Tells each drive letter of the listing file, the upload directory and the download
// base that has no KORVAN_DRIVE_ setting, once each.
void ReportUnsetDrives(Runtime& run, const MoverValues& values);

}  // namespace korvan
