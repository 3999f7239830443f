// The configuration: the configuration file's name, the missing-file report with the
// built-in defaults, reading the four items, and the settings lines.

#include "dossvc/FileProbe.h"
#include "mover/Mover.h"
#include "mover/Steps.h"
#include "runtime/channels/ChannelItemSource.h"
#include "runtime/failure/Report.h"
#include "runtime/items/ItemInput.h"
#include "runtime/items/ScanItem.h"
#include "runtime/names/FullPath.h"

namespace korvan {

namespace {

// Each label is 60 characters: its words, then dots up to the 60th column.
constexpr std::string_view kConfigLabel =
    "Config File in use:.........................................";
constexpr std::string_view kListingLabel =
    "Find the file name from:....................................";
constexpr std::string_view kUploadLabel =
    "Look in this directory for files ...........................";
constexpr std::string_view kDownloadLabel =
    "Put the files in the directory off of this one..............";
constexpr std::string_view kDescLengthLabel =
    "Description Length is.......................................";
static_assert(kConfigLabel.size() == 60 && kListingLabel.size() == 60 &&
              kUploadLabel.size() == 60 && kDownloadLabel.size() == 60 &&
              kDescLengthLabel.size() == 60);

// "item 4 of KORVAN.CFG", and the item's bytes when they are known.
std::string ConfigItemNamed(const MoverValues& values, int item, std::string_view bytes = {}) {
  std::string named = "item " + std::to_string(item) + " of " + PrintableInNote(values.configName);
  if (!bytes.empty()) named += ", \"" + PrintableInNote(bytes) + "\"";
  return named;
}

// The note for an operator who is not at the screen: which file was looked for where,
// DOS and host, and what the run does instead.
std::string MissingConfigNote(Runtime& run, const Text& configName) {
  constexpr std::string_view kInstead = "; the built-in settings are used";
  Text full;
  try {
    full = MakeFullPath(configName, run.drives).path;
  } catch (const Failure&) {
    return PrintableInNote(configName) + " not found" + std::string(kInstead);
  }
  const std::size_t cut = full.find_last_of("\\/");
  std::string directory = full.substr(0, cut);
  if (directory.size() == 2) directory += '\\';  // the root
  std::string note =
      PrintableInNote(full.substr(cut + 1)) + " not found in " + PrintableInNote(directory);
  if (const std::optional<std::string> host = run.files.HostPathOf(directory)) {
    note += " (host " + PrintableInNote(*host) + ")";
  }
  return note + std::string(kInstead);
}

}  // namespace

void SettleConfigName(Runtime& run, MoverValues& values) {
  AssignText(values.configName, CommandLineText(run.CommandTail()));
  AssignText(values.configName, UpperText(values.configName));
  if (CompareText(values.configName, "") == 0) AssignText(values.configName, "KORVAN.CFG");
}

void ProbeConfigFile(Runtime& run, MoverValues& values) {
  ProbeFile(run.files, values.configName, values.probeStatus, values.probeYear, values.probeMonth,
            values.probeDay);
  values.fileFound = values.probeStatus == 0 ? -1 : 0;
}

void ReportMissingConfig(Runtime& run, MoverValues& values) {
  const int caller = run.steps.Call(step::kReportMissingConfig);
  run.notes.Tell(MissingConfigNote(run, values.configName));
  run.PrintLine("Config file not found!");
  run.PrintLine(JoinTexts({"You Specified ", values.configName, " and it just isn't there."}));
  run.PrintLine("I'm using the hard coded defaults!");
  AssignText(values.configName, "Hard Coded Defaults!");
  run.PrintLine("");
  run.steps.Return(caller);
}

void SetDefaultSettings(MoverValues& values) {
  AssignText(values.listingFile, "FMS.DIR");
  AssignText(values.uploadDir, "E:\\UPLOAD");
  AssignText(values.downloadDir, "D:\\DOWNLOAD");
  values.descLength = 46;
}

void ReadConfiguration(Runtime& run, MoverValues& values) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({channel::kFileList});
  channels.OpenChannel(values.configName, channel::kFileList, channel::kDefaultRecord,
                       channel::kInput);
  channels.SelectInputChannel(channel::kFileList);
  {
    // One item statement: its selection ends with the source, and nothing after the
    // fourth item is read.
    // A failure of an item names it, with its bytes once they are read.
    ChannelItemSource items(channels);
    int item = 0;
    for (Text* text : {&values.listingFile, &values.uploadDir, &values.downloadDir}) {
      run.failureSubject = ConfigItemNamed(values, ++item);
      *text = ReadTextItem(items);
    }
    run.failureSubject = ConfigItemNamed(values, ++item);
    const Text number = ScanItem(items, ItemKind::kNumber);
    run.failureSubject = ConfigItemNamed(values, item, number);
    values.descLength = ParseNumber(number);
  }
  // A negative description length fails at the first listing line's cut: the item is
  // what it is about.
  if (values.descLength >= 0) run.failureSubject.clear();
  channels.CloseChannels({channel::kFileList});
  AssignText(values.listingFile, UpperText(values.listingFile));
  AssignText(values.uploadDir, UpperText(values.uploadDir));
  AssignText(values.downloadDir, UpperText(values.downloadDir));
}

void ShowSettings(Runtime& run, MoverValues& values) {
  const int caller = run.steps.Call(step::kShowSettings);
  run.PrintLine(JoinText(kConfigLabel, values.configName));
  run.PrintLine(JoinText(kListingLabel, values.listingFile));
  run.PrintLine(JoinText(kUploadLabel, values.uploadDir));
  run.PrintLine(JoinText(kDownloadLabel, values.downloadDir));
  run.PrintLine(JoinText(kDescLengthLabel, IntegerText(values.descLength)));
  run.console.LocateCursor(12, 1, std::nullopt);
  run.PrintLine("Working ");
  run.steps.Return(caller);
}

}  // namespace korvan
