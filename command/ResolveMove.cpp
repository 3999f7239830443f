/*
 * Works out a MOVE in steps: the source is searched into a list, the destination is looked up
 * once, and ResolveMove joins one source with that target into one place. The first two hand back
 * a HostError when they fail, while ResolveMove always returns a place, so its refusal must be
 * tested before toName or HostPath is used.
 */
#include "command/ResolveMove.h"

#include <utility>

#include "host/system/HostPath.h"

namespace korvan::command {

namespace {

// The interpreter notes its own moves in the indexes, so what they last read is current.
constexpr host::Freshness kKnown = host::Freshness::kKnown;

}  // namespace

std::string MovePlace::HostPath() const {
  return host::JoinHostPath(toDirectory, existing ? *existing : toName);
}

std::string_view LookupRefusalText(const host::HostError& error) {
  if (error.device)
    return error.device->code == host::device::kNotReady ? "Drive not ready" : "Device error";
  switch (error.reason) {
    case host::reason::kFileNotFound:
    case host::reason::kNoMoreFiles:
      return "File not found";
    case host::reason::kPathNotFound:
      return "Path not found";
    case host::reason::kAccessDenied:
      return "Access denied";
    default:
      return "Cannot move";
  }
}

host::Result<std::vector<MoveSource>> FindMoveSources(host::FileSystem& files,
                                                      std::string_view source) {
  std::vector<MoveSource> found;
  host::SearchRecord record;
  host::HeldFile held;
  host::Result<host::FoundFile> next = files.FindFirst(source, 0, record, &held);
  while (next.ok()) {
    // Only FindFirst is given held, so only the first source can carry a file opened by the
    // search.
    found.push_back(MoveSource{host::JoinDosPath(host::DosDirectoryPart(source), next.value().name),
                               record.directory, next.value().hostName, next.value().name,
                               std::move(held)});
    next = files.FindNext(record);
  }
  // The loop ends only on a failed result, so there is an error to take here, and success never
  // carries an empty list.
  if (found.empty()) return next.error();
  return found;
}

host::Result<MoveTarget> LookupMoveTarget(host::FileSystem& files, std::string_view destination) {
  host::Result<host::HostEntry> entry = files.Lookup(destination, kKnown);
  if (const host::HostError* error = entry.failed()) return *error;
  MoveTarget target{std::move(entry.value())};
  // A directory entry with a name but no hostName does not count: the file then takes that name
  // itself.
  target.intoDirectory = target.entry.kind == host::EntryKind::kDirectory &&
                         (target.entry.hostName || target.entry.name.empty());
  return target;
}

MovePlace ResolveMove(host::FileSystem& files, const MoveSource& from, const MoveTarget& target,
                      std::string_view destination) {
  MovePlace place;
  std::optional<std::string> spelled;
  if (target.intoDirectory) {
    place.shown = host::JoinDosPath(destination, from.dosName);
    // This second lookup finds a clash inside the directory, and its rules decide the spelling
    // below.
    const host::Result<host::HostEntry> there = files.Lookup(place.shown, kKnown);
    if (!there.ok()) {
      place.refusal = LookupRefusalText(there.error());
      return place;
    }
    place.existing = there.value().hostName;
    place.toDirectory = target.entry.HostPath();
    spelled = host::MovedHostName(from.dosName, from.hostName, there.value().rules);
  } else {
    place.shown = destination;
    place.existing = target.entry.hostName;
    place.toDirectory = target.entry.directory;
    spelled = host::HostSpellingIn(host::FoldName(target.entry.name), target.entry.rules.charset);
  }
  // By now existing and toDirectory are set, so refusal alone tells that no host name could be
  // formed.
  if (!spelled) {
    place.refusal = "Cannot move";
    return place;
  }
  place.toName = std::move(*spelled);
  return place;
}

}  // namespace korvan::command
