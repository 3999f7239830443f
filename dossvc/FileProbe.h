#pragma once
// The file probe: does a normal file of this name exist? It asks the directory search
// directly, with the path as it is given (not made a full path): letters match without
// regard to case, trailing blanks do not count, "?" and "*" are wildcards, and only
// normal files are found (read-only ones included; hidden and system files and
// directories never). Paths of any length are searched.
//
// Beside it, what the program asks of a name its move would take: whether the area holds
// it already, and whether what holds it is the very file. These routines stand on the
// run-time file services alone.

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/failure/Failure.h"
#include "runtime/files/FileServices.h"
#include "runtime/text/Text.h"

namespace korvan {

// What the probe found. probeStatus: 0 when a file was found, else the search's reason
// (2 file not found, 3 path not found, 18 no more files). probeYear (minus 1980),
// probeMonth and probeDay: the found file's date; 0 when none was found.
struct ProbeAnswer {
  std::int16_t probeStatus = 0;
  std::int16_t probeYear = 0;
  std::int16_t probeMonth = 0;
  std::int16_t probeDay = 0;
};

// An empty path gives probeStatus 0 and no date. A device error is not a status: it ends
// the run through TranslateDeviceError, attributed to where. freshness: see FileServices.
[[nodiscard]] ProbeAnswer ProbeFile(FileServices& files, const Text& path,
                                    Freshness freshness = Freshness::kKnown,
                                    Site where = Site::current());

// The entry that holds path's last component in its directory: any kind of entry (a
// file of any attributes, a directory, ...), in any spelling that the lookup rules match
// or that differs only in the case of a letter pair of code page 437 (e-acute and
// E-acute), as FAT, exFAT and NTFS take such names for one, so that a move of a file of
// that name there could not be made. A missing directory holds nothing. A device error
// ends the run as for ProbeFile.
std::optional<NameAnswer> EntryTakingName(FileServices& files, const Text& path,
                                          Freshness freshness = Freshness::kChecked,
                                          Site where = Site::current());

// Whether the entry is a regular file that holds the very bytes of the file at path (or
// is that file under another name): where a move was stopped after the file reached its
// new place and before its old name went.
bool HoldsSameFile(FileServices& files, const NameAnswer& entry, const Text& path,
                   Site where = Site::current());

// Whether path's directory is there and holds no entry of its last component's name (in
// a spelling the lookup rules match). A directory that is missing, or cannot be looked
// at, is no such place: an open of the path meets what that is. A device error ends the
// run as for ProbeFile.
bool NameIsFree(FileServices& files, const Text& path, Site where = Site::current());

}  // namespace korvan
