#include "dossvc/FileProbe.h"

#include "host/files/SameContents.h"
#include "runtime/failure/DeviceError.h"

namespace korvan {

void ProbeFile(host::FileSystem& files, const Text& path, std::int16_t& status, std::int16_t& year,
               std::int16_t& month, std::int16_t& day, Site where) {
  if (path.empty()) {
    status = 0;
    return;
  }
  // The find record is the module's own, kept from call to call like the one it stands
  // for, so a search does not make it anew.
  static host::SearchRecord record;
  const host::Result<host::FoundFile> found = files.FindFirst(path, 0, record);
  if (!found.ok()) {
    if (found.error().device) TranslateDeviceError(found.error(), files.version(), where);
    status = found.error().reason;
    return;
  }
  const std::uint16_t date = found.value().dosDate;
  year = static_cast<std::int16_t>(date >> 9);
  month = static_cast<std::int16_t>((date >> 5) & 15);
  day = static_cast<std::int16_t>(date & 31);
  status = 0;
}

namespace {

std::optional<host::HostEntry> EntryOf(host::FileSystem& files, std::string_view path, Site where) {
  const host::Result<host::HostEntry> entry = files.Lookup(path);
  if (!entry.ok()) {
    if (entry.error().device) TranslateDeviceError(entry.error(), files.version(), where);
    return std::nullopt;
  }
  if (!entry.value().hostName) return std::nullopt;
  return entry.value();
}

}  // namespace

std::optional<host::HostEntry> EntryTakingName(host::FileSystem& files, const Text& path,
                                               Site where) {
  const std::size_t cut = path.find_last_of("\\/:") + 1;
  const std::string_view directory = std::string_view(path).substr(0, cut);
  std::string spelled;
  for (const std::string& name : host::CodePageCaseSpellings(std::string_view(path).substr(cut))) {
    JoinTextsInto(spelled, {directory, name}, where);
    if (std::optional<host::HostEntry> entry = EntryOf(files, spelled, where)) return entry;
  }
  return std::nullopt;
}

bool NameIsFree(host::FileSystem& files, const Text& path, Site where) {
  const host::Result<host::HostEntry> entry = files.Lookup(path);
  if (!entry.ok()) {
    if (entry.error().device) TranslateDeviceError(entry.error(), files.version(), where);
    return false;
  }
  return !entry.value().hostName;
}

bool HoldsSameFile(host::FileSystem& files, const host::HostEntry& entry, const Text& path,
                   Site where) {
  if (entry.kind != host::EntryKind::kFile) return false;
  const std::optional<host::HostEntry> file = EntryOf(files, path, where);
  return file && host::HoldSameContents(file->HostPath(), entry.HostPath());
}

}  // namespace korvan
