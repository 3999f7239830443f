// The listing scan: one pass per listing line, with the spinner turning on row 12. A
// waiting upload gets its MOVE line in the batch file and its line in the area's
// FILES.BBS.

#include "mover/ListingScan.h"

#include <algorithm>
#include <string>
#include <utility>

#include "dossvc/FileProbe.h"
#include "mover/Mover.h"
#include "mover/Steps.h"
#include "mover/UndoneWork.h"
#include "mover/UnsafeByte.h"
#include "runtime/names/NameForms.h"

namespace korvan {

namespace {

constexpr int kNameWidth = 13;
constexpr int kAreaWidth = 3;
constexpr int kDescriptionColumn = 34;
constexpr std::string_view kSpinner[] = {"|", "/", "-", "\\"};

}  // namespace

void JoinEntryTexts(ListingEntry& entry, const RunSettings& settings, Site where) {
  JoinTextsInto(entry.filesBbsLine, {entry.entryName, " ", entry.entryDescription}, where);
  JoinTextsInto(entry.filesBbsPath, {settings.downloadDir, "\\", entry.areaDir, "\\", "FILES.BBS"},
                where);
  JoinTextsInto(entry.moveLine,
                {"MOVE ", settings.uploadDir, "\\", entry.entryName, "          ",
                 settings.downloadDir, "\\", entry.areaDir},
                where);
}

// The pieces land in texts that keep their storage from line to line.
void CutListingEntry(ListingEntry& entry, const RunSettings& settings, bool withEntryTexts,
                     Site where) {
  AssignText(entry.entryName, LeftOf(entry.listingLine, kNameWidth, where), where);
  AssignText(entry.areaDir, RightOf(entry.listingLine, kAreaWidth, where), where);
  AssignText(entry.entryDescription,
             MidOf(entry.listingLine, kDescriptionColumn, settings.descLength, where), where);
  if (withEntryTexts) JoinEntryTexts(entry, settings, where);
  JoinTextsInto(entry.sourcePath, {settings.uploadDir, "\\", entry.entryName}, where);
}

bool EntryTextsAlwaysFit(const RunSettings& settings) {
  const std::size_t description = settings.descLength < 0 ? 0 : settings.descLength;
  const std::size_t longest = std::max(
      {kNameWidth + 1 + description, settings.downloadDir.size() + kAreaWidth + 11,
       settings.uploadDir.size() + settings.downloadDir.size() + kNameWidth + kAreaWidth + 17});
  return longest <= static_cast<std::size_t>(kMaxTextLength);
}

namespace {

void WriteMoveLine(Runtime& run, const Text& moveLine) {
  if (run.options.dryRun) return run.notes.Plan(moveLine);
  run.channels.SelectOutputChannel(channel::kBatch);
  run.PrintLine(moveLine);
}

// One line per upload, however many runs it takes to move it. A dry run tells the
// failure the append would meet, else reads the FILES.BBS without a lock and tells what
// it would append.
void AppendFilesBbsLine(Runtime& run, const ListingEntry& entry, FiledNames& filedNames) {
  ChannelTable& channels = run.channels;
  if (!run.options.dryRun) {
    channels.OpenChannel(entry.filesBbsPath, channel::kFilesBbs, channel::kDefaultRecord,
                         channel::kAppend);
    if (!filedNames.Lists(channels, channel::kFilesBbs, entry.entryName, entry.filesBbsLine)) {
      // Never glued to a line the file ends inside, as it stands now: that one is ended
      // first. Where it is the start of this very line (a killed run was writing it), only
      // the rest of the line is written after it.
      std::string_view rest = entry.filesBbsLine;
      if (const std::optional<std::string> unfinished =
              channels.UnfinishedLine(channel::kFilesBbs)) {
        if (const std::optional<std::size_t> held = StartHeldBy(*unfinished, rest)) {
          rest.remove_prefix(*held);
        } else {
          channels.SelectOutputChannel(channel::kFilesBbs);
          run.PrintLine("");
        }
      }
      channels.SelectOutputChannel(channel::kFilesBbs);
      run.PrintLine(rest);
      filedNames.Appended(entry.entryName, entry.filesBbsLine);
    }
    channels.CloseChannels({channel::kFilesBbs});
    return;
  }
  // What the run's append, and its look at what the file lists, would meet there.
  ChannelTable::RequireReadable(channels.ForeseeOpenChannel(
      entry.filesBbsPath, channel::kFilesBbs, channel::kDefaultRecord, channel::kAppend, false));
  bool listed = false;
  if (NameIsFree(run.files, entry.filesBbsPath)) {
    listed = filedNames.ListsInNewFile(MakeFullPath(entry.filesBbsPath, run.drives).path,
                                       entry.entryName);
  } else {
    channels.OpenChannel(entry.filesBbsPath, channel::kFilesBbs, channel::kDefaultRecord,
                         channel::kInputDenyNone);
    listed = filedNames.Lists(channels, channel::kFilesBbs, entry.entryName, entry.filesBbsLine);
    channels.CloseChannels({channel::kFilesBbs});
  }
  if (listed) {
    run.notes.Plan(JoinTexts({"no line in ", entry.filesBbsPath, ": it lists ",
                              TrimmedName(entry.entryName), " already"}));
    return;
  }
  run.notes.Plan(JoinTexts({"append to ", entry.filesBbsPath, ": ", entry.filesBbsLine}));
  filedNames.Appended(entry.entryName, entry.filesBbsLine);
}

}  // namespace

void ScanListing(Runtime& run, const RunSettings& settings, ScanValues& scan, PlannedWork& work) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({channel::kFileList});
  channels.CloseChannels({channel::kBatch});
  channels.OpenChannel(settings.listingFile, channel::kFileList, channel::kDefaultRecord,
                       channel::kInputDenyNone);
  if (!run.options.dryRun)
    channels.OpenOwnChannel(settings.batchName, channel::kBatch, channel::kDefaultRecord,
                            channel::kAppend);
  scan.spinCount = 0;
  // The texts of a waiting upload are built for waiting uploads alone, where no line can
  // make them too long; else for every line, as each could fail there.
  const bool textsFit = EntryTextsAlwaysFit(settings);
  ListingEntry& entry = scan.entry;
  while (channels.ChannelAtEnd(channel::kFileList) == 0) {
    if (++scan.spinCount == 5) scan.spinCount = 1;
    run.console.LocateCursor(12, 10, std::nullopt);
    run.PrintLine(kSpinner[scan.spinCount - 1]);
    channels.SelectInputChannel(channel::kFileList);
    channels.ReadChannelLine(entry.listingLine);
    ++entry.listingLineNumber;
    if (CompareText(RightOf(entry.listingLine, 1), ".") == 0) continue;
    CutListingEntry(entry, settings, !textsFit);
    // A line that names a pattern, a path outside the upload directory or the download
    // tree, or more words than a MOVE line holds, is passed over like a file that is not
    // waiting, and told.
    if (const std::optional<UnsafeByte> unsafe = FindUnsafeByte(entry.entryName, entry.areaDir)) {
      PassOverUnsafeEntry(run, settings, entry, *unsafe, work.tally);
      continue;
    }
    // The directories as read: an upload that arrives after its directory was read waits
    // for the next run; one that went meanwhile is met by the look at the file.
    scan.probe = ProbeValuesOf(ProbeFile(run.files, entry.sourcePath, Freshness::kAsRead));
    if (scan.probe.fileFound != 0) {
      // One upload, one move: a later line naming an upload already planned would move it
      // twice, or list it in an area that never holds it.
      std::string uploadName = LookedUpName(entry.entryName);
      if (PassOverPlannedUpload(run, settings, entry, uploadName, work)) continue;
      if (textsFit) JoinEntryTexts(entry, settings);
      // The interpreter never writes over a file: an upload whose name its area already
      // holds stays waiting, with no line that says it moved. Only a file of the upload's
      // very bytes there is let through: a move that was stopped before the upload's old
      // name went, which the interpreter finishes.
      JoinTextsInto(entry.destinationPath,
                    {settings.downloadDir, "\\", entry.areaDir, "\\", entry.entryName});
      if (const std::optional<NameAnswer> inTheWay =
              EntryTakingName(run.files, entry.destinationPath, Freshness::kAsRead)) {
        if (!HoldsSameFile(run.files, *inTheWay, entry.sourcePath)) {
          PassOverTakenName(run, settings, entry, work.tally);
          continue;
        }
      }
      NotePlannedMove(entry, std::move(uploadName), work);
      WriteMoveLine(run, entry.moveLine);
      AppendFilesBbsLine(run, entry, scan.filedNames);
    }
  }
  ReportListingShape(run, settings);
}

}  // namespace korvan
