// The listing scan: one pass per listing line, with the spinner turning on row 12. A
// waiting upload gets its MOVE line in the batch file and its line in the area's
// FILES.BBS.

#include "mover/ListingScan.h"

#include <array>

#include "dossvc/FileProbe.h"
#include "host/files/DosName.h"
#include "mover/Mover.h"
#include "mover/Steps.h"
#include "mover/UndoneWork.h"

namespace korvan {

namespace {

constexpr int kNameWidth = 13;
constexpr int kAreaWidth = 3;
constexpr int kDescriptionColumn = 34;
constexpr std::string_view kSpinner[] = {"|", "/", "-", "\\"};

// A wild card, a path separator or a blank in the name (its trailing blanks aside); a
// separator, a blank or a control character in the area.
constexpr auto kNotInEntryName = [] {
  std::array<bool, 256> no{};
  for (const unsigned char c : std::string_view("\\/:*? ")) no[c] = true;
  return no;
}();
constexpr auto kNotInAreaDir = [] {
  std::array<bool, 256> no{};
  for (const unsigned char c : std::string_view("\\/: ")) no[c] = true;
  for (int c = 0; c < 0x20; ++c) no[static_cast<std::size_t>(c)] = true;
  return no;
}();

}  // namespace

// The pieces land in texts that keep their storage from line to line.
void CutListingEntry(MoverValues& values, Site where) {
  AssignText(values.entryName, LeftOf(values.listingLine, kNameWidth, where), where);
  AssignText(values.areaDir, RightOf(values.listingLine, kAreaWidth, where), where);
  AssignText(values.entryDescription,
             MidOf(values.listingLine, kDescriptionColumn, values.descLength, where), where);
  JoinTextsInto(values.filesBbsLine, {values.entryName, " ", values.entryDescription}, where);
  JoinTextsInto(values.filesBbsPath, {values.downloadDir, "\\", values.areaDir, "\\", "FILES.BBS"},
                where);
  JoinTextsInto(values.moveLine,
                {"MOVE ", values.uploadDir, "\\", values.entryName, "          ",
                 values.downloadDir, "\\", values.areaDir},
                where);
  JoinTextsInto(values.sourcePath, {values.uploadDir, "\\", values.entryName}, where);
}

std::optional<UnsafeByte> FindUnsafeByte(std::string_view entryName, std::string_view areaDir) {
  for (const char c : host::WithoutTrailingBlanks(entryName)) {
    if (kNotInEntryName[static_cast<unsigned char>(c)]) return UnsafeByte{true, c};
  }
  for (const char c : areaDir) {
    if (kNotInAreaDir[static_cast<unsigned char>(c)]) return UnsafeByte{false, c};
  }
  return std::nullopt;
}

namespace {

// A line of a dry run's plan, on standard output in place of what the run would write.
void Plan(Runtime& run, std::string_view line) {
  std::string planned(line);
  planned += '\n';
  run.host.standardOutput.Write(planned);
}

void WriteMoveLine(Runtime& run, MoverValues& values) {
  if (run.options.dryRun) return Plan(run, values.moveLine);
  run.channels.SelectOutputChannel(14);
  run.PrintLine(values.moveLine);
}

// One line per upload, however many runs it takes to move it. A dry run reads the
// FILES.BBS without a lock and tells what it would append.
void AppendFilesBbsLine(Runtime& run, MoverValues& values) {
  ChannelTable& channels = run.channels;
  if (!run.options.dryRun) {
    channels.OpenChannel(values.filesBbsPath, 3, -1, 8);
    if (!values.filedNames.Lists(channels, 3, values.entryName)) {
      channels.SelectOutputChannel(3);
      run.PrintLine(values.filesBbsLine);
      values.filedNames.Appended(values.entryName);
    }
    channels.CloseChannels({3});
    return;
  }
  bool listed = false;
  if (NameIsFree(run.host.files, values.filesBbsPath)) {
    listed = values.filedNames.ListsInNewFile(MakeFullPath(values.filesBbsPath, run.drives).path,
                                              values.entryName);
  } else {
    channels.OpenChannel(values.filesBbsPath, 3, -1, 0x4001);
    listed = values.filedNames.Lists(channels, 3, values.entryName);
    channels.CloseChannels({3});
  }
  if (listed) {
    Plan(run, JoinTexts({"no line in ", values.filesBbsPath, ": it lists ",
                         host::WithoutTrailingBlanks(values.entryName), " already"}));
    return;
  }
  Plan(run, JoinTexts({"append to ", values.filesBbsPath, ": ", values.filesBbsLine}));
  values.filedNames.Appended(values.entryName);
}

}  // namespace

void ScanListing(Runtime& run, MoverValues& values) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({2});
  channels.CloseChannels({14});
  channels.OpenChannel(values.listingFile, 2, -1, 0x4001);
  if (!run.options.dryRun) channels.OpenOwnChannel(values.batchName, 14, -1, 8);
  values.spinCount = 0;
  while (channels.ChannelAtEnd(2) == 0) {
    if (++values.spinCount == 5) values.spinCount = 1;
    run.console.LocateCursor(12, 10, std::nullopt);
    run.PrintLine(kSpinner[values.spinCount - 1]);
    channels.SelectInputChannel(2);
    channels.ReadChannelLine(values.listingLine);
    ++values.listingLineNumber;
    if (CompareText(RightOf(values.listingLine, 1), ".") == 0) continue;
    CutListingEntry(values);
    // A line that names a pattern, a path outside the upload directory or the download
    // tree, or more words than a MOVE line holds, is passed over like a file that is not
    // waiting, and told.
    if (const std::optional<UnsafeByte> unsafe = FindUnsafeByte(values.entryName, values.areaDir)) {
      PassOverUnsafeEntry(run, values, *unsafe);
      continue;
    }
    ProbeFile(run.host.files, values.sourcePath, values.probeStatus, values.probeYear,
              values.probeMonth, values.probeDay);
    values.fileFound = values.probeStatus == 0 ? -1 : 0;
    if (values.fileFound != 0) {
      // The interpreter never writes over a file: an upload whose name its area already
      // holds stays waiting, with no line that says it moved. Only a file of the upload's
      // very bytes there is let through: a move that was stopped before the upload's old
      // name went, which the interpreter finishes.
      JoinTextsInto(values.destinationPath,
                    {values.downloadDir, "\\", values.areaDir, "\\", values.entryName});
      if (const std::optional<host::HostEntry> inTheWay =
              EntryTakingName(run.host.files, values.destinationPath)) {
        if (!HoldsSameFile(run.host.files, *inTheWay, values.sourcePath)) {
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
