#pragma once
// The file probe: does a normal file of this name exist? It asks the directory search
// directly, with the path as it is given (not made a full path): letters match without
// regard to case, trailing blanks do not count, "?" and "*" are wildcards, and only
// normal files are found (read-only ones included; hidden and system files and
// directories never). Paths of any length are searched.

#include <cstdint>

#include "host/files/FileSystem.h"
#include "runtime/failure/Failure.h"
#include "runtime/text/Text.h"

namespace korvan {

// status: 0 when a file was found, else the search's reason (2 file not found, 3 path
// not found, 18 no more files). year (minus 1980), month and day are the found file's
// date and are written only when one was found. An empty path gives status 0 and
// nothing else. A device error is not a status: it ends the run through
// TranslateDeviceError, attributed to where.
void ProbeFile(host::FileSystem& files, const Text& path, std::int16_t& status, std::int16_t& year,
               std::int16_t& month, std::int16_t& day, Site where = Site::current());

// Whether the directory of path's last component holds an entry of that DOS name: any
// kind of entry (a file of any attributes, a directory, ...), in any spelling that the
// lookup rules match, so that a move of a file of that name there could not be made. A
// missing directory holds nothing. A device error ends the run as for ProbeFile.
bool NameIsTaken(host::FileSystem& files, const Text& path, Site where = Site::current());

}  // namespace korvan
