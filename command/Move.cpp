#include "command/Move.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/move/MoveFile.h"
#include "host/system/HostPath.h"

namespace korvan::command {

namespace {

constexpr std::string_view kMoved = "ok";

struct Source {
  std::string shown;  // the DOS path as printed
  std::string hostDirectory;
  std::string hostName;
  std::string dosName;  // the name as DOS sees it
  host::HeldFile held;  // the file, when the search opened it for the move
};

// What kept a name from being found or looked up.
std::string_view ReasonText(const host::HostError& error) {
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

// The normal files the source names, in the order the search gives them.
host::Result<std::vector<Source>> FindSources(host::FileSystem& files, std::string_view source) {
  std::vector<Source> found;
  host::SearchRecord record;
  // A file found by its plain name is opened by the search itself, and the move takes it.
  host::HeldFile held;
  host::Result<host::FoundFile> next = files.FindFirst(source, 0, record, &held);
  while (next.ok()) {
    found.push_back(Source{host::JoinDosPath(host::DosDirectoryPart(source), next.value().name),
                           record.directory, next.value().hostName, next.value().name,
                           std::move(held)});
    next = files.FindNext(record);
  }
  if (found.empty()) return next.error();
  return found;
}

// The host name a file moved into a directory gets: the one under which it keeps its DOS
// name there. A name of ASCII keeps its host spelling where that spells the DOS name; one
// with bytes 80h-FFh is spelled in the destination's character set (the source's may be
// another, which NTFS and exFAT refuse); on a FAT volume the kernel mounts, the name is
// the DOS name itself in capitals, so the volume keeps it as the short name and adds no
// long name.
std::optional<std::string> HostNameKeeping(const Source& from, const host::NameRules& there) {
  return host::MovedHostName(from.dosName, from.hostName, there);
}

}  // namespace

std::string_view OutcomeText(const host::MoveOutcome& outcome) {
  return host::MoveRefusalText(outcome);
}

void MoveReports::Report(std::string_view from, std::string_view to, std::string_view destination,
                         std::string_view what) const {
  std::string line;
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

bool Move(host::FileSystem& files, host::MoveSession& moves, std::string_view source,
          std::string_view destination, const MoveReports& reports) {
  host::Result<std::vector<Source>> sources = FindSources(files, source);
  if (!sources.ok()) {
    reports.ReportSource(source, destination, ReasonText(sources.error()));
    return false;
  }
  // The interpreter notes its own moves in the indexes, so what they last read is current.
  constexpr host::Freshness kKnown = host::Freshness::kKnown;
  host::Result<host::HostEntry> target = files.Lookup(destination, kKnown);
  if (!target.ok()) {
    for (const Source& from : sources.value()) {
      reports.Report(from.shown, destination, destination, ReasonText(target.error()));
    }
    return false;
  }
  const bool intoDirectory = target.value().kind == host::EntryKind::kDirectory &&
                             (target.value().hostName || target.value().name.empty());
  if (!intoDirectory && sources.value().size() > 1) {
    for (const Source& from : sources.value()) {
      reports.Report(from.shown, destination, destination, "Not a directory");
    }
    return false;
  }

  bool allMoved = true;
  for (Source& from : sources.value()) {
    std::string shown(destination);
    std::string toDirectory;
    std::optional<std::string> spelled;
    std::optional<std::string> existing;  // the host spelling of an entry already there
    if (intoDirectory) {
      shown = host::JoinDosPath(destination, from.dosName);
      host::Result<host::HostEntry> there = files.Lookup(shown, kKnown);
      if (!there.ok()) {
        reports.Report(from.shown, shown, destination, ReasonText(there.error()));
        allMoved = false;
        continue;
      }
      existing = there.value().hostName;
      toDirectory = target.value().HostPath();
      spelled = HostNameKeeping(from, there.value().rules);
    } else {
      existing = target.value().hostName;
      toDirectory = target.value().directory;
      spelled =
          host::HostSpellingIn(host::FoldName(target.value().name), target.value().rules.charset);
    }
    if (!spelled) {
      reports.Report(from.shown, shown, destination, "Cannot move");
      allMoved = false;
      continue;
    }
    std::string toName = *spelled;
    const std::string fromPath = host::JoinHostPath(from.hostDirectory, from.hostName);
    // An entry of the same DOS name, in whatever case, is never replaced; only a whole
    // copy that an interrupted move put there lets that move finish.
    const std::string toPath = host::JoinHostPath(toDirectory, existing ? *existing : toName);
    const auto move = [&](auto source) {
      return existing ? moves.FinishInterruptedMove(fromPath, toPath, std::move(source))
                      : moves.MoveWithoutReplacing(fromPath, toPath, std::move(source));
    };
    // The move takes the file the search opened, or opens what the search found a regular
    // file a moment ago.
    const host::MoveOutcome outcome =
        from.held.held() ? move(std::move(from.held)) : move(host::SourceSeen::kRegularFile);
    if (outcome.moved && existing) toName = *existing;
    if (outcome.moved) files.NoteMoved(from.hostDirectory, from.hostName, toDirectory, toName);
    reports.Report(from.shown, shown, destination, OutcomeText(outcome));
    allMoved = allMoved && outcome.moved;
  }
  return allMoved;
}

}  // namespace korvan::command
