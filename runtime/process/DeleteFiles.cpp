/*
 * Resolves the name to one full path, then alternates search and delete: each match is tested
 * against the open channels and removed before the next is looked for. The search record carries
 * the position from one step to the next, and a raised failure leaves the loop at once.
 */
#include "runtime/process/DeleteFiles.h"

#include "runtime/failure/DeviceError.h"

namespace korvan {

void DeleteFiles(std::string_view name, host::FileSystem& files, const ChannelTable& channels,
                 const DriveQuery& drives, Site where) {
  const FullPath full = MakeFullPath(name, drives, where);
  // Both separators count, since MakeFullPath leaves "/" as it is: C:\BBS/A.TXT gives the
  // directory C:\BBS/.
  const std::size_t separator = full.path.find_last_of("\\/");
  const Text directory = full.path.substr(0, separator + 1);
  host::SearchRecord record;
  host::Result<host::FoundFile> found = files.FindFirst(full.path, 0, record);
  if (!found.ok()) {
    if (found.error().device) TranslateDeviceError(found.error(), files.version(), where);
    RaiseFailure(failure::kFileNotFound, where);
  }
  for (;;) {
    // The already-open test compares full paths, whose names are in capitals; the delete
    // names the entry found by its own spelling.
    if (channels.IsOpenOn(directory + UpperText(found.value().name))) {
      RaiseFailure(failure::kFileAlreadyOpen, where);
    }
    const host::Status deleted = files.Delete(directory + found.value().name);
    if (!deleted.ok()) {
      if (deleted.error().device) TranslateDeviceError(deleted.error(), files.version(), where);
      RaiseFailure(deleted.error().reason == host::reason::kAccessDenied ? failure::kPathFileAccess
                                                                         : failure::kFileNotFound,
                   where);
    }
    found = files.FindNext(record);
    // Once a match has been deleted, a search that ends without a device error is a normal end.
    if (!found.ok()) {
      if (found.error().device) TranslateDeviceError(found.error(), files.version(), where);
      return;
    }
  }
}

}  // namespace korvan
