#pragma once
// MOVE source destination: one file, or every normal file a pattern in the source's last
// component matches, into an existing directory (each keeps its name) or, for a single
// file, to a new name. Nothing is ever overwritten.

#include <ostream>
#include <string_view>

#include "host/files/FileSystem.h"
#include "host/move/MoveSession.h"
#include "host/system/ErrorOutput.h"

namespace korvan::command {

// Where the moves are told: each file's line on the interpreter's output and, for a file
// that did not move, one line with the reason on standard error too, so that a log or the
// journal (at warning priority) learns why an upload stayed.
class MoveReports {
 public:
  explicit MoveReports(std::ostream& out, host::ErrorOutput errors = host::ErrorOutput())
      : out_(out), errors_(errors) {}

  // "FROM => TO [WHAT]", put together first and written at once; for a move not made,
  // also "korvan-command: FROM => DESTINATION: WHAT", the destination as the MOVE line
  // names it.
  void Report(std::string_view from, std::string_view to, std::string_view destination,
              std::string_view what) const;
  // "SOURCE [WHAT]" for a source that names no file to move.
  void ReportSource(std::string_view source, std::string_view destination,
                    std::string_view what) const;

 private:
  void TellNotMoved(std::string_view from, std::string_view destination,
                    std::string_view what) const;

  std::ostream& out_;
  host::ErrorOutput errors_;
};

// Moves and reports one line per file: "SOURCE => DESTINATION [ok]" or the error in
// place of "ok" ("[Sharing violation]" for a file another program holds locked). True
// when every file moved.
bool RunMoveCommand(host::FileSystem& files, host::MoveSession& moves, std::string_view source,
                    std::string_view destination, const MoveReports& reports);

// The word a move's outcome is reported with: "ok", "File exists", "Sharing violation"...
std::string_view OutcomeText(const host::MoveOutcome& outcome);

}  // namespace korvan::command
