// The listing scan: one pass per listing line, with the spinner turning on row 12. A
// waiting upload gets its MOVE line in the batch file and its line in the area's
// FILES.BBS.

#include "mover/ListingScan.h"

#include "dossvc/FileProbe.h"
#include "mover/Mover.h"
#include "mover/Steps.h"

namespace korvan {

namespace {

constexpr int kNameWidth = 13;
constexpr int kAreaWidth = 3;
constexpr int kDescriptionColumn = 34;
constexpr std::string_view kSpinner[] = {"|", "/", "-", "\\"};

}  // namespace

void CutListingEntry(MoverValues& values, Site where) {
  values.entryName = LeftText(values.listingLine, kNameWidth, where);
  values.areaDir = RightText(values.listingLine, kAreaWidth, where);
  values.entryDescription =
      MidText(values.listingLine, kDescriptionColumn, values.descLength, where);
  values.filesBbsLine = JoinTexts({values.entryName, " ", values.entryDescription}, where);
  values.filesBbsPath =
      JoinTexts({values.downloadDir, "\\", values.areaDir, "\\", "FILES.BBS"}, where);
  values.moveLine = JoinTexts({"MOVE ", values.uploadDir, "\\", values.entryName, "          ",
                               values.downloadDir, "\\", values.areaDir},
                              where);
  values.sourcePath = JoinTexts({values.uploadDir, "\\", values.entryName}, where);
}

bool EntryStaysInItsTree(std::string_view entryName, std::string_view areaDir) {
  if (entryName.find_first_of("\\/:*?") != std::string_view::npos) return false;
  // Trailing blanks fill the name field; a blank before its last other character would
  // split the MOVE line into more words (and lookups do not count blanks at the end of a
  // name's parts, so "FOO .ZIP" would find FOO.ZIP).
  const std::size_t lastNonBlank = entryName.find_last_not_of(' ');
  if (lastNonBlank != std::string_view::npos &&
      entryName.substr(0, lastNonBlank).find(' ') != std::string_view::npos) {
    return false;
  }
  for (const char c : areaDir) {
    if (c == '\\' || c == '/' || c == ':' || c == ' ' || static_cast<unsigned char>(c) < 0x20) {
      return false;
    }
  }
  return true;
}

void ScanListing(Runtime& run, MoverValues& values) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({2});
  channels.CloseChannels({14});
  channels.OpenChannel(values.listingFile, 2, -1, 0x4001);
  channels.OpenChannel(values.batchName, 14, -1, 8);
  values.spinCount = 0;
  while (channels.ChannelAtEnd(2) == 0) {
    if (++values.spinCount == 5) values.spinCount = 1;
    run.console.LocateCursor(12, 10, std::nullopt);
    run.PrintLine(kSpinner[values.spinCount - 1]);
    channels.SelectInputChannel(2);
    channels.ReadChannelLine(values.listingLine);
    if (CompareText(RightText(values.listingLine, 1), ".") == 0) continue;
    CutListingEntry(values);
    // A line that names a pattern, or a path outside the upload directory or the
    // download tree, is passed over like a file that is not waiting.
    if (!EntryStaysInItsTree(values.entryName, values.areaDir)) continue;
    ProbeFile(run.host.files, values.sourcePath, values.probeStatus, values.probeYear,
              values.probeMonth, values.probeDay);
    values.fileFound = values.probeStatus == 0 ? -1 : 0;
    if (values.fileFound != 0) {
      channels.SelectOutputChannel(14);
      run.PrintLine(values.moveLine);
      channels.OpenChannel(values.filesBbsPath, 3, -1, 8);
      channels.SelectOutputChannel(3);
      run.PrintLine(values.filesBbsLine);
      channels.CloseChannels({3});
    }
  }
}

}  // namespace korvan
