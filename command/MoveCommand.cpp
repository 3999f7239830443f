/*
 * Carries out one MOVE line from its two DOS paths to its report lines. The source is searched and
 * the destination looked up before anything is moved, so a failure of either, or several files
 * bound for a target that is no directory, ends the command with nothing moved. After that each
 * file is resolved, moved, noted in the file system and reported on its own, and one that fails
 * does not stop those behind it.
 */
#include "command/MoveCommand.h"

#include <string>
#include <utility>
#include <vector>

#include "command/ResolveMove.h"
#include "host/move/MoveSession.h"
#include "host/system/HostPath.h"

namespace korvan::command {

namespace {

// Report compares its text with this word to tell a move made from one not made; a success worded
// otherwise would also go to the error output.
constexpr std::string_view kMoved = "ok";

}  // namespace

std::string_view OutcomeText(const host::MoveOutcome& outcome) {
  return host::MoveRefusalText(outcome);
}

void MoveReports::Report(std::string_view from, std::string_view to, std::string_view destination,
                         std::string_view what) const {
  std::string line;
  // The 9 is the fixed text: 4 for the arrow with its blanks, 2 for the blank and opening bracket,
  // 3 for the closing bracket, CR and LF.
  line.reserve(from.size() + to.size() + what.size() + 9);
  line.append(from).append(" => ").append(to).append(" [").append(what).append("]\r\n");
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  if (what != kMoved) TellNotMoved(from, destination, what);
}

void MoveReports::ReportSource(std::string_view source, std::string_view destination,
                               std::string_view what) const {
  out_ << source << " [" << what << "]\r\n";
  TellNotMoved(source, destination, what);
}

void MoveReports::TellNotMoved(std::string_view from, std::string_view destination,
                               std::string_view what) const {
  if (!errors_.writes()) return;
  std::string line = "korvan-command: ";
  line.append(from).append(" => ").append(destination).append(": ").append(what);
  errors_.WriteLine(line, host::NotePriority::kWarning);
}

bool RunMoveCommand(host::FileSystem& files, host::MoveSession& moves, std::string_view source,
                    std::string_view destination, const MoveReports& reports) {
  host::Result<std::vector<MoveSource>> sources = FindMoveSources(files, source);
  if (!sources.ok()) {
    reports.ReportSource(source, destination, LookupRefusalText(sources.error()));
    return false;
  }
  const host::Result<MoveTarget> target = LookupMoveTarget(files, destination);
  if (!target.ok()) {
    for (const MoveSource& from : sources.value()) {
      reports.Report(from.shown, destination, destination, LookupRefusalText(target.error()));
    }
    return false;
  }
  // Several files cannot share one new name, so each is reported and none is moved.
  if (!target.value().intoDirectory && sources.value().size() > 1) {
    for (const MoveSource& from : sources.value()) {
      reports.Report(from.shown, destination, destination, "Not a directory");
    }
    return false;
  }

  bool allMoved = true;
  for (MoveSource& from : sources.value()) {
    const MovePlace place = ResolveMove(files, from, target.value(), destination);
    if (!place.refusal.empty()) {
      reports.Report(from.shown, place.shown, destination, place.refusal);
      allMoved = false;
      continue;
    }
    const std::string fromPath = host::JoinHostPath(from.hostDirectory, from.hostName);
    // An entry of the same DOS name, in whatever case, is never replaced; only a whole
    // copy that an interrupted move put there lets that move finish.
    const std::string toPath = place.HostPath();
    // Generic because the source comes either as a held file or as a SourceSeen value, two
    // unrelated types.
    const auto move = [&](auto seen) {
      return place.existing ? moves.FinishInterruptedMove(fromPath, toPath, std::move(seen))
                            : moves.MoveWithoutReplacing(fromPath, toPath, std::move(seen));
    };
    // The move takes the file the search opened, or opens what the search found a regular
    // file a moment ago.
    const host::MoveOutcome outcome =
        from.held.held() ? move(std::move(from.held)) : move(host::SourceSeen::kRegularFile);
    // Noted only once the move is made, and under the name the file now bears: the spelling
    // already there when an interrupted move was finished, else the resolved one.
    if (outcome.moved) {
      files.NoteMoved(from.hostDirectory, from.hostName, place.toDirectory,
                      place.existing ? *place.existing : place.toName);
    }
    reports.Report(from.shown, place.shown, destination, OutcomeText(outcome));
    // One failure keeps the result false, whatever later files do.
    allMoved = allMoved && outcome.moved;
  }
  return allMoved;
}

}  // namespace korvan::command
