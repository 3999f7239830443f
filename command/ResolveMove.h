#pragma once
// How a MOVE line's names are resolved: the files its source names, where its destination
// lands and, for each file, the host directory and name it goes to. The usual move and
// the moves made side by side resolve a line through these same steps, so that both
// find the same files and give them the same names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/FileSystem.h"

namespace korvan::command {

// A file a MOVE line's source names, as the search found it.
struct MoveSource {
  std::string shown;  // the DOS path as reported
  std::string hostDirectory;
  std::string hostName;
  std::string dosName;  // the name as DOS sees it
  host::HeldFile held;  // the file, when the search opened it for the move
};

// Where a MOVE line's destination lands.
struct MoveTarget {
  host::HostEntry entry;
  // An existing directory: each file moves into it and keeps its name. Otherwise a
  // single file takes the destination's name.
  bool intoDirectory = false;
};

// Where one file of the source goes.
struct MovePlace {
  std::string shown;        // the destination's DOS path as reported
  std::string toDirectory;  // host
  std::string toName;       // the host name the file takes as a new entry
  // The host spelling of an entry of the same DOS name already there, in whatever case.
  std::optional<std::string> existing;
  // Why the file cannot go there ("File not found", "Cannot move"...); empty when it can.
  std::string_view refusal;

  // The destination's host path: the entry already there, or the new one.
  std::string HostPath() const;
};

// The normal files the source names, in the order the search gives them. A file found by
// its plain name is opened by the search itself, and held for the move.
host::Result<std::vector<MoveSource>> FindMoveSources(host::FileSystem& files,
                                                      std::string_view source);
// Where the destination lands, from the indexes as the interpreter keeps them.
host::Result<MoveTarget> LookupMoveTarget(host::FileSystem& files, std::string_view destination);
// Where one file goes, destination as the MOVE line names it. A file moved into a
// directory keeps its DOS name there: a name of ASCII keeps its host spelling where that
// spells the DOS name, one with bytes 80h-FFh is spelled in the destination's character
// set, and on a FAT volume the kernel mounts it is the DOS name itself in capitals.
MovePlace ResolveMove(host::FileSystem& files, const MoveSource& from, const MoveTarget& target,
                      std::string_view destination);

// What kept a name from being found or looked up, in the words of a move's report.
std::string_view LookupRefusalText(const host::HostError& error);

}  // namespace korvan::command
