#include <string>

#include "mover/Mover.h"
#include "mover/Steps.h"
#include "mover/UndoneWork.h"
#include "runtime/failure/Report.h"

namespace korvan {

namespace {

constexpr int kNoticeWidth = 60;
constexpr std::string_view kNotice = "Moves waiting uploads into their file areas";

Text CentredNotice() {
  const std::size_t left = (kNoticeWidth - kNotice.size()) / 2;
  Text field(left, ' ');
  field += kNotice;
  field.resize(kNoticeWidth, ' ');
  return field;
}

// The current directory as DOS names it, for a note.
std::string CurrentDirectoryName(const Runtime& run) {
  const int drive = run.drives.CurrentDrive();
  std::string name(1, static_cast<char>('A' + drive));
  name += ":\\";
  name += run.drives.CurrentDirectory(drive).value_or("");
  return PrintableInNote(name);
}

// "process 4242 on host NAME", as a lock file names its run.
std::string RunNamed(const host::LockHolder& holder) {
  return "process " + std::to_string(holder.process) + " on host " +
         PrintableInNote(holder.hostName);
}

// Two runs in one directory would share one batch file: each could delete the other's,
// and every FILES.BBS line would be written twice. A second run ends here, before it
// deletes, creates or appends anything. Where a lock file keeps the directory, the run
// that holds it is named, and one left by a run that is gone is told as it is taken over.
void HoldCurrentDirectory(Runtime& run) {
  FileServices::HoldNotes notes;
  notes.heldBy = [&run](const host::LockHolder& holder) {
    std::string note = CurrentDirectoryName(run) + " is held by another korvan run";
    if (holder.named()) note += " (" + RunNamed(holder) + ")";
    run.notes.Tell(note);
  };
  // Where the directory's own flock keeps it, the kernel tells the process that holds
  // it: a korvan run (or the interpreter it started), or another program.
  notes.lockedBy = [&run](const std::optional<host::FlockHolder>& holder) {
    std::string note = CurrentDirectoryName(run) + " is held by another ";
    if (!holder) {
      note += "program";
    } else if (holder->program == "korvan" || holder->program == "korvan-command") {
      note += "korvan run (process " + std::to_string(holder->process) + ")";
    } else {
      note += "program (process " + std::to_string(holder->process);
      if (!holder->program.empty()) note += ", " + PrintableInNote(holder->program);
      note += ")";
    }
    run.notes.Tell(note);
  };
  notes.takenOver = [&run](const host::LockHolder& holder) {
    const std::string directory = CurrentDirectoryName(run);
    run.notes.Tell(holder.named()
                       ? directory + " was held by a korvan run that is gone (" + RunNamed(holder) +
                             "); its " + host::kRunLockFileName + " is taken over"
                       : directory + " had a " + host::kRunLockFileName +
                             " that names no run; it is taken over");
  };
  run.files.HoldCurrentDirectory(notes);
}

// A run of root's on a board of another user's makes TEMP.BAT and each new FILES.BBS
// root's, which the board's own user then cannot append to: told once, at the start.
void ReportRootOnOthersBoard(Runtime& run) {
  const std::optional<std::string> owner = run.files.OtherOwnerUnderRoot();
  if (!owner) return;
  run.notes.Tell("running as root in " + CurrentDirectoryName(run) + ", which belongs to " +
                 PrintableInNote(*owner) + "; the files this run creates will belong to root");
}

}  // namespace

Text BannerLine(const RunSettings& settings) {
  return JoinTexts({"KORVAN ", settings.versionText, CentredNotice(), settings.dateText});
}

void RunSequence(Runtime& run, MoverValues& values) {
  // A dry run reads and probes as a run does, and tells what it would do instead of
  // doing it: it writes, deletes and locks nothing, and runs no interpreter.
  const bool dryRun = run.options.dryRun;
  if (dryRun) run.files.TakeNoLocks();
  // Step 9000: a hidden cursor on a cleared screen.
  run.steps.Enter(step::kClearScreen);
  run.console.LocateCursor(std::nullopt, std::nullopt, 0);
  run.console.ClearScreen();

  // Step 10000: the fixed values, the configuration file's name and whether it exists,
  // the banner; without the file, the report and the built-in defaults.
  run.steps.Enter(step::kSettleConfigName);
  ReportRootOnOthersBoard(run);
  RunSettings& settings = values.settings;
  AssignText(settings.versionText, "V.05");
  AssignText(settings.batchName, "TEMP.BAT");
  AssignText(settings.dateText, "4 JUN 95");
  SettleConfigName(run, settings);
  WatchTextFiles(run, settings);
  values.probe = ProbeConfigFile(run, settings);
  run.PrintLine(BannerLine(settings));
  run.PrintLine("");
  if (values.probe.fileFound == 0) {
    ReportMissingConfig(run, settings);
    SetDefaultSettings(settings);
  } else {
    // Step 10010: the four settings from the configuration file.
    run.steps.Enter(step::kReadConfiguration);
    ReadConfiguration(run, settings);
    ReportConfigShape(run, settings);
  }

  // Step 10100: the settings on the screen; the current directory held for this run
  // alone; no batch file left from an earlier run.
  run.steps.Enter(step::kShowSettingsAndClear);
  WatchTextFiles(run, settings);
  ReportUnsetDrives(run, settings);
  ReportMissingUploadDirectory(run, settings);
  ShowSettings(run, settings);
  if (!dryRun) {
    HoldCurrentDirectory(run);
    ClearBatchFile(run, settings);
  } else {
    ForeseeBatchFile(run, settings);
  }

  // Step 10200: the listing scan, building the batch file.
  run.steps.Enter(step::kScanListing);
  ScanListing(run, settings, values.scan, values.work);

  // Step 10300: the batch file closed and measured; empty means nothing to do.
  run.steps.Enter(step::kMeasureBatch);
  if (dryRun) {
    values.batchSize = static_cast<std::int32_t>(values.work.plannedMoves.size());
  } else {
    values.batchSize = MeasureBatchFile(run, settings);
  }
  if (values.batchSize <= 0) {
    TellSummary(run, values.work);
    NothingToDo(run);
  }

  // Step 10400: the batch file run through the command interpreter.
  run.steps.Enter(step::kRunBatch);
  if (dryRun) {
    ForeseeMoves(run, settings, values.work);
  } else {
    RunBatchFile(run, settings, values.work);
  }

  // Step 10410: the batch file removed.
  run.steps.Enter(step::kClearAfterRun);
  if (!dryRun) ClearBatchFile(run, settings);

  // Step 10500.
  run.steps.Enter(step::kEnd);
  TellSummary(run, values.work);
  run.process.EndProgram();
}

}  // namespace korvan
