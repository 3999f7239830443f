#pragma once
// MOVE source destination: one file, or every normal file a pattern in the source's last
// component matches, into an existing directory (each keeps its name) or, for a single
// file, to a new name. Nothing is ever overwritten.

#include <ostream>
#include <string_view>

#include "host/files/FileSystem.h"
#include "host/move/MoveFile.h"

namespace korvan::command {

// Moves and prints one line per file: "SOURCE => DESTINATION [ok]" or the error in
// place of "ok" ("[Sharing violation]" for a file another program holds locked). True
// when every file moved.
bool Move(host::FileSystem& files, host::MoveSession& moves, std::string_view source,
          std::string_view destination, std::ostream& out);

// The word a move's outcome is reported with: "ok", "File exists", "Sharing violation"...
std::string_view OutcomeText(const host::MoveOutcome& outcome);
// Writes the line "FROM => TO [WHAT]", put together first and written at once.
void Report(std::ostream& out, std::string_view from, std::string_view to, std::string_view what);

}  // namespace korvan::command
