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
// A label with a dot too many or too few stops the build, so the values printed after the labels
// stay in one column.
static_assert(kConfigLabel.size() == 60 && kListingLabel.size() == 60 &&
              kUploadLabel.size() == 60 && kDownloadLabel.size() == 60 &&
              kDescLengthLabel.size() == 60);

// "item 4 of KORVAN.CFG", and the item's bytes when they are known.
std::string ConfigItemNamed(const Text& configName, int item, std::string_view bytes = {}) {
  std::string named = "item " + std::to_string(item) + " of " + PrintableInNote(configName);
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

void SettleConfigName(Runtime& run, RunSettings& settings) {
  AssignText(settings.configName, CommandLineText(run.CommandTail()));
  AssignText(settings.configName, UpperText(settings.configName));
  if (CompareText(settings.configName, "") == 0) AssignText(settings.configName, "KORVAN.CFG");
}

ProbeValues ProbeConfigFile(Runtime& run, const RunSettings& settings) {
  return ProbeValuesOf(ProbeFile(run.files, settings.configName));
}

void ReportMissingConfig(Runtime& run, RunSettings& settings) {
  const int caller = run.steps.Call(step::kReportMissingConfig);
  run.notes.Tell(MissingConfigNote(run, settings.configName));
  run.PrintLine("Config file not found!");
  run.PrintLine(JoinTexts({"You Specified ", settings.configName, " and it just isn't there."}));
  run.PrintLine("I'm using the hard coded defaults!");
  AssignText(settings.configName, "Hard Coded Defaults!");
  run.PrintLine("");
  run.steps.Return(caller);
}

void SetDefaultSettings(RunSettings& settings) {
  AssignText(settings.listingFile, "FMS.DIR");
  AssignText(settings.uploadDir, "E:\\UPLOAD");
  AssignText(settings.downloadDir, "D:\\DOWNLOAD");
  settings.descLength = 46;
}

void ReadConfiguration(Runtime& run, RunSettings& settings) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({channel::kFileList});
  channels.OpenChannel(settings.configName, channel::kFileList, channel::kDefaultRecord,
                       channel::kInput);
  channels.SelectInputChannel(channel::kFileList);
  {
    // One item statement: its selection ends with the source, and nothing after the
    // fourth item is read.
    // A failure of an item names it, with its bytes once they are read.
    ChannelItemSource items(channels);
    int item = 0;
    for (Text* text : {&settings.listingFile, &settings.uploadDir, &settings.downloadDir}) {
      run.failureSubject = ConfigItemNamed(settings.configName, ++item);
      *text = ReadTextItem(items);
    }
    run.failureSubject = ConfigItemNamed(settings.configName, ++item);
    const Text number = ScanItem(items, ItemKind::kNumber);
    run.failureSubject = ConfigItemNamed(settings.configName, item, number);
    settings.descLength = ParseNumber(number);
  }
  // A negative description length fails at the first listing line's cut: the item is
  // what it is about.
  if (settings.descLength >= 0) run.failureSubject.clear();
  channels.CloseChannels({channel::kFileList});
  AssignText(settings.listingFile, UpperText(settings.listingFile));
  AssignText(settings.uploadDir, UpperText(settings.uploadDir));
  AssignText(settings.downloadDir, UpperText(settings.downloadDir));
}

void ShowSettings(Runtime& run, const RunSettings& settings) {
  const int caller = run.steps.Call(step::kShowSettings);
  run.PrintLine(JoinText(kConfigLabel, settings.configName));
  run.PrintLine(JoinText(kListingLabel, settings.listingFile));
  run.PrintLine(JoinText(kUploadLabel, settings.uploadDir));
  run.PrintLine(JoinText(kDownloadLabel, settings.downloadDir));
  run.PrintLine(JoinText(kDescLengthLabel, IntegerText(settings.descLength)));
  run.console.LocateCursor(12, 1, std::nullopt);
  run.PrintLine("Working ");
  run.steps.Return(caller);
}

}  // namespace korvan
