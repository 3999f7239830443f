/*
 * Words the notes about work a run could not do as configured or listed, and marks the run through
 * NoteWorkLeftUndone beside them. The scan enters its moves in plannedMoves and plannedUploads,
 * which must stay in step. After the interpreter, CheckPlannedMoves compares those moves with the
 * directories and fills the tally that TellSummary prints. Apart from that, WatchTextFiles leaves
 * a callback in the run that looks into the first bytes of the configuration file or the listing
 * when asked about its path.
 */
#include "mover/UndoneWork.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dossvc/FileProbe.h"
#include "runtime/failure/Report.h"
#include "runtime/names/FullPath.h"
#include "runtime/names/NameForms.h"

namespace korvan {

namespace {

std::string Printable(std::string_view text) {
  return PrintableInNote(text);
}

// A directory as the run reaches it, for a note: the full path of the configured
// directory with what the run joins to it ("\" and the area, or "\" and an upload's name),
// so that an upload directory configured as "E:" is named E:\ and one written "E:UPLOAD"
// is named from E:'s current directory. As written when it has no full path.
std::string DirectoryNamed(const Runtime& run, std::string_view directory,
                           std::string_view below = "") {
  std::string joined(directory);
  joined += '\\';
  // With nothing below, a made-up last name A gives the path something to end in, so that "E:" is
  // resolved as "E:\A"; it is cut off again before the note is worded.
  joined += below.empty() ? std::string_view("A") : below;
  std::string full;
  try {
    full = MakeFullPath(joined, run.drives).path;
  } catch (const Failure&) {
    // Wording a note must not end the run, so the failure stops here. The made-up A does not show:
    // without below, the directory is printed as configured.
    return Printable(below.empty() ? directory : std::string_view(joined));
  }
  // A doubled separator is one to the host.
  for (std::size_t at = full.find("\\\\"); at != std::string::npos; at = full.find("\\\\", at)) {
    // The search goes on from the same place, so three separators in a row shrink to one as well.
    full.erase(at, 1);
  }
  if (below.empty()) {
    // Takes off the A and its separator. "E:\A" leaves "E:", which would mean the drive's current
    // directory and not its root, so a result of two characters gets its backslash back.
    full.erase(full.find_last_of("\\/"));
    if (full.size() == 2) full += '\\';
  }
  return Printable(full);
}

std::string ByteName(char byte) {
  if (byte == ' ') return "a blank";
  // Without the cast, a byte from 80h up would be negative where char is signed, and would be told
  // as a control character.
  if (static_cast<unsigned char>(byte) < 0x20) return "a control character";
  return "\"" + std::string(1, byte) + "\"";
}

// The notes, as they follow "korvan: ".
std::string UnsafeEntryNote(const RunSettings& settings, const ListingEntry& entry,
                            UnsafeByte unsafe) {
  // Either wording leaves its quotation mark open; the text joined after it closes it.
  const std::string what = unsafe.inName ? "its name \"" + Printable(TrimmedName(entry.entryName))
                                         : "its area \"" + Printable(entry.areaDir);
  return "line " + std::to_string(entry.listingLineNumber) + " of " +
         Printable(settings.listingFile) + " is passed over: " + what + "\" holds " +
         ByteName(unsafe.byte);
}

std::string NameTakenNote(const Runtime& run, const RunSettings& settings,
                          const ListingEntry& entry) {
  return Printable(TrimmedName(entry.entryName)) + " is already in " +
         DirectoryNamed(run, settings.downloadDir, entry.areaDir) + "; it stays in " +
         DirectoryNamed(run, settings.uploadDir);
}

std::string FailedInterpreterNote(const Runtime& run, const std::string& interpreter,
                                  int exitStatus, int signal, const RunSettings& settings) {
  const std::string how = signal != 0 ? "was ended by signal " + std::to_string(signal)
                                      : "ended with exit status " + std::to_string(exitStatus);
  return Printable(interpreter) + " " + how + " running " + Printable(settings.batchName) +
         "; the uploads it did not move stay in " + DirectoryNamed(run, settings.uploadDir);
}

std::string UnsetDriveNote(char letter) {
  const std::string drive(1, letter);
  return "drive " + drive + ": has no KORVAN_DRIVE_" + drive + " setting";
}

std::string MissingUploadDirectoryNote(const RunSettings& settings, const std::string& hostPath) {
  return "the upload directory " + Printable(settings.uploadDir) + " does not exist (host " +
         Printable(hostPath) + ")";
}

std::string StaysNote(const Runtime& run, std::string_view name, std::string_view area,
                      const RunSettings& settings) {
  return Printable(name) + " stays in " + DirectoryNamed(run, settings.uploadDir) +
         ": its move to " + DirectoryNamed(run, settings.downloadDir, area) + " did not happen";
}

std::string PlannedAlreadyNote(const Runtime& run, const RunSettings& settings,
                               const ListingEntry& entry, const PlannedWork::PlannedMove& earlier) {
  return "line " + std::to_string(entry.listingLineNumber) + " of " +
         Printable(settings.listingFile) +
         " is passed over: " + Printable(TrimmedName(entry.entryName)) + " is moved to " +
         DirectoryNamed(run, settings.downloadDir, earlier.areaDir) + " by line " +
         std::to_string(earlier.listingLineNumber);
}

std::string FiledNote(const Runtime& run, std::string_view name, std::string_view area,
                      const RunSettings& settings) {
  return "filed " + Printable(name) + " into " + DirectoryNamed(run, settings.downloadDir, area);
}

void Tell(Runtime& run, std::string_view note,
          host::NotePriority priority = host::NotePriority::kWarning) {
  run.notes.Tell(note, priority);
}

}  // namespace

void PassOverUnsafeEntry(Runtime& run, const RunSettings& settings, const ListingEntry& entry,
                         UnsafeByte unsafe, Tally& tally) {
  Tell(run, UnsafeEntryNote(settings, entry, unsafe));
  ++tally.passedOver;
  run.process.NoteWorkLeftUndone();
}

void PassOverTakenName(Runtime& run, const RunSettings& settings, const ListingEntry& entry,
                       Tally& tally) {
  Tell(run, NameTakenNote(run, settings, entry));
  ++tally.passedOver;
  run.process.NoteWorkLeftUndone();
}

// Tells how the interpreter ended but counts no upload: which ones stayed is found in the
// directories by CheckPlannedMoves. It reads the last child's end, so no other program may be
// started between the interpreter and this call.
void CheckInterpreterEnd(Runtime& run, const RunSettings& settings) {
  const auto& end = run.process.lastChild();
  if (end.exitStatus == 0 && end.signal == 0) return;
  Tell(run, FailedInterpreterNote(run, run.process.lastChildProgram(), end.exitStatus, end.signal,
                                  settings));
  run.process.NoteWorkLeftUndone();
}

void ReportUnsetDrives(Runtime& run, const RunSettings& settings) {
  // The letters looked at so far, so that a drive shared by several paths is told once: with an
  // upload directory E:\UP and a download directory E:\FILES, E is looked up for the first of them
  // and skipped for the second.
  std::string told;
  for (const Text* path : {&settings.listingFile, &settings.uploadDir, &settings.downloadDir}) {
    // The length is tested first, as an empty or one-character path has no second character to
    // look at.
    if (path->size() < 2 || (*path)[1] != ':') continue;
    const char letter = (*path)[0];
    if (letter < 'A' || letter > 'Z' || told.find(letter) != std::string::npos) continue;
    told += letter;
    if (!run.files.DriveIsSet(letter)) {
      Tell(run, UnsetDriveNote(letter));
      run.process.NoteWorkLeftUndone();
    }
  }
}

void ReportMissingUploadDirectory(Runtime& run, const RunSettings& settings) {
  const std::optional<std::string> hostPath = run.files.HostPathOf(settings.uploadDir);
  if (!hostPath) return;  // a drive without a setting, told already
  // A drive whose own directory is missing is one that is not ready: the scan's first
  // probe meets it.
  const std::optional<NameAnswer> entry = run.files.LookWithoutFailing(settings.uploadDir);
  if (!entry || entry->directory) return;
  Tell(run, MissingUploadDirectoryNote(settings, *hostPath));
  run.process.NoteWorkLeftUndone();
}

void NotePlannedMove(const ListingEntry& entry, std::string uploadName, PlannedWork& work) {
  // The size is taken before the move is added, so it is the index the move is about to get: with
  // three moves planned, the fourth is noted at place 3. Swapping these two statements would make
  // each place point one past its move.
  work.plannedUploads.Add(std::move(uploadName), work.plannedMoves.size());
  // The move keeps texts of its own, because the scan overwrites the entry's with the next listing
  // line.
  work.plannedMoves.push_back({entry.entryName, entry.areaDir, entry.listingLineNumber});
}

// True tells the scan to skip the line. uploadName must be in the form NotePlannedMove stores, the
// name as the upload directory finds it, so that two spellings of one file in the listing meet
// here; the first line that planned it wins.
bool PassOverPlannedUpload(Runtime& run, const RunSettings& settings, const ListingEntry& entry,
                           const std::string& uploadName, PlannedWork& work) {
  const std::optional<std::size_t> earlier = work.plannedUploads.Find(uploadName);
  if (!earlier) return false;
  Tell(run, PlannedAlreadyNote(run, settings, entry, work.plannedMoves[*earlier]));
  ++work.tally.passedOver;
  run.process.NoteWorkLeftUndone();
  return true;
}

// The directories are read anew after the interpreter, once each. The areas are looked
// at only where what arrived is told: with --verbose, or in the summary.
void CheckPlannedMoves(Runtime& run, const RunSettings& settings, PlannedWork& work) {
  // These views point into the texts of plannedMoves, which must not grow or change while they are
  // in use.
  std::vector<std::string_view> names;
  names.reserve(work.plannedMoves.size());
  for (const PlannedWork::PlannedMove& move : work.plannedMoves) names.push_back(move.entryName);
  const std::vector<bool> stays = run.files.AreListedAsRead(settings.uploadDir, names);
  // Counted in full before the loop below, since a single upload left waiting decides whether the
  // areas are looked at for all the others. Of three moves without --verbose and nothing passed
  // over, three gone means no area is read; one left means the other two are looked for.
  for (const bool stay : stays) work.tally.staysWaiting += stay ? 1 : 0;
  const bool arrivalsTold =
      run.options.verbose || work.tally.passedOver > 0 || work.tally.staysWaiting > 0;
  Text arrived;
  // One write for many uploads left waiting: a board whose interpreter moved nothing
  // tells each of them.
  Notes::Batch told(run.notes);
  for (std::size_t i = 0; i < work.plannedMoves.size(); ++i) {
    const PlannedWork::PlannedMove& move = work.plannedMoves[i];
    const std::string_view name = TrimmedName(move.entryName);
    if (stays[i]) {
      told.Tell(StaysNote(run, name, move.areaDir, settings));
      run.process.NoteWorkLeftUndone();
      continue;
    }
    if (!arrivalsTold) continue;
    JoinTextsInto(arrived, {settings.downloadDir, "\\", move.areaDir, "\\", move.entryName});
    // Being gone from the upload directory is not enough to count as filed: the name must be found
    // in its area. The tally's counts therefore need not add up to the number of moves planned.
    if (!EntryTakingName(run.files, arrived, Freshness::kAsRead)) continue;
    ++work.tally.filed;
    if (run.options.verbose) {
      told.Tell(FiledNote(run, name, move.areaDir, settings), host::NotePriority::kInfo);
    }
  }
}

void TellSummary(Runtime& run, const PlannedWork& work) {
  const Tally& tally = work.tally;
  // The same condition as arrivalsTold in CheckPlannedMoves. The two must change together, or the
  // summary would show 0 filed for arrivals that were not looked for.
  if (!run.options.verbose && tally.passedOver == 0 && tally.staysWaiting == 0) return;
  const std::string passedOver = std::to_string(tally.passedOver) + " passed over";
  // A dry run has moved nothing, so it gives the number of moves planned in place of the filed and
  // waiting counts.
  if (run.options.dryRun) {
    run.notes.Tell(std::to_string(work.plannedMoves.size()) + " to file, " + passedOver,
                   host::NotePriority::kInfo);
    return;
  }
  run.notes.Tell(std::to_string(tally.filed) + " filed, " + passedOver + ", " +
                     std::to_string(tally.staysWaiting) + " stays waiting",
                 host::NotePriority::kInfo);
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What the first bytes of a DOS text file show to be wrong with it, or nothing: lines
// ended by LF alone, a byte-order mark. The first LF is looked for in its first 64 KiB;
// most files show it in their first few lines, which are read first.
std::string ShapeOfTextFile(FileServices& files, std::string_view dosPath) {
  constexpr std::size_t kFirstLines = 4 * 1024;
  std::string head = files.FirstBytes(dosPath, kFirstLines);
  // The longer read starts at the first byte again, so the tests below work on offsets from the
  // start of the file whichever read supplied them.
  if (head.find('\n') == std::string::npos) head = files.FirstBytes(dosPath, 64 * 1024);
  const std::string_view bytes(head);
  // For a name without any separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps
  // the whole name.
  const std::string name = Printable(dosPath.substr(dosPath.find_last_of("\\/:") + 1));
  // Tested before the line ends, so a file with both is told of its mark alone.
  if (bytes.starts_with(kByteOrderMark)) {
    return name + " begins with a byte-order mark (EF BB BF), which is no part of a DOS text file";
  }
  const std::size_t lineFeed = bytes.find('\n');
  // An LF at offset 0 has no byte before it, so that case is tested first. The first LF alone
  // decides: a file whose first line ends in CR LF and second in LF gives no finding, nor does one
  // without an LF in the bytes read.
  if (lineFeed != std::string_view::npos && (lineFeed == 0 || bytes[lineFeed - 1] != '\r')) {
    return name + " ends its lines with LF alone; DOS text files end them with CR LF";
  }
  return "";
}

std::string CauseInFile(FileServices& files, const Text& configName, const Text& listingFile,
                        std::string_view dosPath) {
  // Paths are compared as host paths, so the configuration file or the listing is recognised
  // however its DOS path was written. Any other file gets an empty cause.
  const std::optional<std::string> atHand = files.HostPathOf(dosPath);
  if (!atHand) return "";
  const bool config = atHand == files.HostPathOf(configName);
  // The listing's name is still empty when RunSequence first sets the watch, before the
  // configuration is settled, and an empty name is not resolved.
  const bool listing = !listingFile.empty() && atHand == files.HostPathOf(listingFile);
  if (!config && !listing) return "";
  return ShapeOfTextFile(files, dosPath);
}

}  // namespace

// RunSequence calls this twice, as the callback knows the names settled at the time of the call:
// the second replaces the first once the listing's name is known. The callback holds run.files by
// reference, so it must not be called after those are gone.
void WatchTextFiles(Runtime& run, const RunSettings& settings) {
  // Copies: the run's end outlives the settings.
  run.failureCause = [&files = run.files, config = settings.configName,
                      listing = settings.listingFile](std::string_view dosPath) {
    return CauseInFile(files, config, listing, dosPath);
  };
}

void ReportListingShape(Runtime& run, const RunSettings& settings) {
  const std::string shape = ShapeOfTextFile(run.files, settings.listingFile);
  if (shape.empty()) return;
  Tell(run, shape + "; its lines may not have been read as meant");
  run.process.NoteWorkLeftUndone();
}

void ReportConfigShape(Runtime& run, const RunSettings& settings) {
  // LF line ends alone are not told for the configuration file here; they come up through the
  // failure cause if reading it fails. With the mark present, ShapeOfTextFile reports it first, so
  // the note has its opening words.
  if (!run.files.FirstBytes(settings.configName, kByteOrderMark.size()).starts_with(kByteOrderMark))
    return;
  Tell(run, ShapeOfTextFile(run.files, settings.configName) +
                "; its lines may not have been read as meant");
  run.process.NoteWorkLeftUndone();
}

}  // namespace korvan
