#pragma once
// Deleting every normal file that matches a name ("*" and "?" allowed in its last
// component), in the order the directory search gives them. A failure stops it; files
// deleted before it stay deleted.

#include <string_view>

#include "host/files/FileSystem.h"
#include "runtime/channels/ChannelTable.h"
#include "runtime/failure/Failure.h"
#include "runtime/names/FullPath.h"

namespace korvan {

// Failures: 64 and 68 from MakeFullPath; 53 when nothing matches or the search is refused
// (a missing directory included); 55 for a match open on a channel; 75 for a deletion
// refused with access denied (a read-only file), 53 for one refused otherwise; device
// errors as TranslateDeviceError gives them.
void DeleteFiles(std::string_view name, host::FileSystem& files, const ChannelTable& channels,
                 const DriveQuery& drives, Site where = Site::current());

}  // namespace korvan
