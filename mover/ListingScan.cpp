// The listing scan: one pass per listing line, with the spinner turning on row 12. A
// waiting upload gets its MOVE line in the batch file and its line in the area's
// FILES.BBS.

#include "mover/ListingScan.h"

#include <algorithm>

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

// The pieces land in texts that keep their storage from line to line.
void CutListingFields(MoverValues& values, Site where) {
  AssignText(values.entryName, LeftOf(values.listingLine, kNameWidth, where), where);
  AssignText(values.areaDir, RightOf(values.listingLine, kAreaWidth, where), where);
  AssignText(values.entryDescription,
             MidOf(values.listingLine, kDescriptionColumn, values.descLength, where), where);
}

void JoinEntryTexts(MoverValues& values, Site where) {
  JoinTextsInto(values.filesBbsLine, {values.entryName, " ", values.entryDescription}, where);
  JoinTextsInto(values.filesBbsPath, {values.downloadDir, "\\", values.areaDir, "\\", "FILES.BBS"},
                where);
  JoinTextsInto(values.moveLine,
                {"MOVE ", values.uploadDir, "\\", values.entryName, "          ",
                 values.downloadDir, "\\", values.areaDir},
                where);
}

namespace {

void JoinSourcePath(MoverValues& values, Site where) {
  JoinTextsInto(values.sourcePath, {values.uploadDir, "\\", values.entryName}, where);
}

}  // namespace

void CutListingEntry(MoverValues& values, Site where) {
  CutListingFields(values, where);
  JoinEntryTexts(values, where);
  JoinSourcePath(values, where);
}

bool EntryTextsAlwaysFit(const MoverValues& values) {
  const std::size_t description = values.descLength < 0 ? 0 : values.descLength;
  const std::size_t longest = std::max(
      {kNameWidth + 1 + description, values.downloadDir.size() + kAreaWidth + 11,
       values.uploadDir.size() + values.downloadDir.size() + kNameWidth + kAreaWidth + 17});
  return longest <= static_cast<std::size_t>(kMaxTextLength);
}

namespace {

void WriteMoveLine(Runtime& run, MoverValues& values) {
  if (run.options.dryRun) return run.notes.Plan(values.moveLine);
  run.channels.SelectOutputChannel(channel::kBatch);
  run.PrintLine(values.moveLine);
}

// One line per upload, however many runs it takes to move it. A dry run tells the
// failure the append would meet, else reads the FILES.BBS without a lock and tells what
// it would append.
void AppendFilesBbsLine(Runtime& run, MoverValues& values) {
  ChannelTable& channels = run.channels;
  if (!run.options.dryRun) {
    channels.OpenChannel(values.filesBbsPath, channel::kFilesBbs, channel::kDefaultRecord,
                         channel::kAppend);
    if (!values.filedNames.Lists(channels, channel::kFilesBbs, values.entryName,
                                 values.filesBbsLine)) {
      // Never glued to a line the file ends inside, as it stands now: that one is ended
      // first. Where it is the start of this very line (a killed run was writing it), only
      // the rest of the line is written after it.
      std::string_view rest = values.filesBbsLine;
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
      values.filedNames.Appended(values.entryName, values.filesBbsLine);
    }
    channels.CloseChannels({channel::kFilesBbs});
    return;
  }
  // What the run's append, and its look at what the file lists, would meet there.
  ChannelTable::RequireReadable(channels.ForeseeOpenChannel(
      values.filesBbsPath, channel::kFilesBbs, channel::kDefaultRecord, channel::kAppend, false));
  bool listed = false;
  if (NameIsFree(run.files, values.filesBbsPath)) {
    listed = values.filedNames.ListsInNewFile(MakeFullPath(values.filesBbsPath, run.drives).path,
                                              values.entryName);
  } else {
    channels.OpenChannel(values.filesBbsPath, channel::kFilesBbs, channel::kDefaultRecord,
                         channel::kInputDenyNone);
    listed = values.filedNames.Lists(channels, channel::kFilesBbs, values.entryName,
                                     values.filesBbsLine);
    channels.CloseChannels({channel::kFilesBbs});
  }
  if (listed) {
    run.notes.Plan(JoinTexts({"no line in ", values.filesBbsPath, ": it lists ",
                              TrimmedName(values.entryName), " already"}));
    return;
  }
  run.notes.Plan(JoinTexts({"append to ", values.filesBbsPath, ": ", values.filesBbsLine}));
  values.filedNames.Appended(values.entryName, values.filesBbsLine);
}

}  // namespace

void ScanListing(Runtime& run, MoverValues& values) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({channel::kFileList});
  channels.CloseChannels({channel::kBatch});
  channels.OpenChannel(values.listingFile, channel::kFileList, channel::kDefaultRecord,
                       channel::kInputDenyNone);
  if (!run.options.dryRun)
    channels.OpenOwnChannel(values.batchName, channel::kBatch, channel::kDefaultRecord,
                            channel::kAppend);
  values.spinCount = 0;
  // The texts of a waiting upload are built for waiting uploads alone, where no line can
  // make them too long; else for every line, as each could fail there.
  const bool textsFit = EntryTextsAlwaysFit(values);
  while (channels.ChannelAtEnd(channel::kFileList) == 0) {
    if (++values.spinCount == 5) values.spinCount = 1;
    run.console.LocateCursor(12, 10, std::nullopt);
    run.PrintLine(kSpinner[values.spinCount - 1]);
    channels.SelectInputChannel(channel::kFileList);
    channels.ReadChannelLine(values.listingLine);
    ++values.listingLineNumber;
    if (CompareText(RightOf(values.listingLine, 1), ".") == 0) continue;
    if (textsFit) {
      CutListingFields(values);
      JoinSourcePath(values, Site::current());
    } else {
      CutListingEntry(values);
    }
    // A line that names a pattern, a path outside the upload directory or the download
    // tree, or more words than a MOVE line holds, is passed over like a file that is not
    // waiting, and told.
    if (const std::optional<UnsafeByte> unsafe = FindUnsafeByte(values.entryName, values.areaDir)) {
      PassOverUnsafeEntry(run, values, *unsafe);
      continue;
    }
    // The directories as read: an upload that arrives after its directory was read waits
    // for the next run; one that went meanwhile is met by the look at the file.
    ProbeFile(run.files, values.sourcePath, values.probeStatus, values.probeYear, values.probeMonth,
              values.probeDay, Freshness::kAsRead);
    values.fileFound = values.probeStatus == 0 ? -1 : 0;
    if (values.fileFound != 0) {
      // One upload, one move: a later line naming an upload already planned would move it
      // twice, or list it in an area that never holds it.
      if (PassOverPlannedUpload(run, values)) continue;
      if (textsFit) JoinEntryTexts(values);
      // The interpreter never writes over a file: an upload whose name its area already
      // holds stays waiting, with no line that says it moved. Only a file of the upload's
      // very bytes there is let through: a move that was stopped before the upload's old
      // name went, which the interpreter finishes.
      JoinTextsInto(values.destinationPath,
                    {values.downloadDir, "\\", values.areaDir, "\\", values.entryName});
      if (const std::optional<NameAnswer> inTheWay =
              EntryTakingName(run.files, values.destinationPath, Freshness::kAsRead)) {
        if (!HoldsSameFile(run.files, *inTheWay, values.sourcePath)) {
          PassOverTakenName(run, values);
          continue;
        }
      }
      WriteMoveLine(run, values);
      NotePlannedMove(values);
      AppendFilesBbsLine(run, values);
    }
  }
  ReportListingShape(run, values);
}

}  // namespace korvan
