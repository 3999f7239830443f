// The batch file's life: removed before the scan, measured after it, run through the
// command interpreter, and removed again.

#include "dossvc/FileProbe.h"
#include "mover/Mover.h"
#include "mover/Steps.h"
#include "mover/UndoneWork.h"
#include "runtime/failure/Report.h"
#include "runtime/names/FullPath.h"
#include "runtime/names/NameForms.h"

namespace korvan {

void ClearBatchFile(Runtime& run, const RunSettings& settings) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({channel::kBatch});
  channels.OpenOwnChannel(settings.batchName, channel::kBatch, channel::kDefaultRecord,
                          channel::kOutput);
  channels.SelectOutputChannel(channel::kBatch);
  run.PrintLine(settings.batchName);
  channels.CloseChannels({channel::kBatch});
  // The file now exists whatever was there before, so the delete always finds it.
  run.DeleteFiles(settings.batchName);
}

// The batch file's first open, told and not made: the delete after it, and the scan's
// append, need what its making needs, the current directory's leave to write.
void ForeseeBatchFile(Runtime& run, const RunSettings& settings) {
  (void)run.channels.ForeseeOpenChannel(settings.batchName, channel::kBatch,
                                        channel::kDefaultRecord, channel::kOutput, true);
  // A hidden or system batch file is written over in place, and the delete after it,
  // which finds normal files only, does not find it.
  const Text batchPath = MakeFullPath(settings.batchName, run.drives).path;
  if (!run.files.IsListed(batchPath)) return;
  if (ProbeFile(run.files, batchPath).probeStatus != 0) RaiseFailure(failure::kFileNotFound);
}

std::int32_t MeasureBatchFile(Runtime& run, const RunSettings& settings) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({channel::kFileList});
  channels.CloseChannels({channel::kBatch});
  channels.OpenOwnChannel(settings.batchName, channel::kBatch, channel::kDefaultRecord,
                          channel::kAppendDenyNone);
  const std::int32_t batchSize = channels.ChannelLength(channel::kBatch);
  channels.CloseChannels({channel::kBatch});
  return batchSize;
}

void NothingToDo(Runtime& run) {
  run.steps.Call(step::kNothingToDo);
  run.console.LocateCursor(12, 1, std::nullopt);
  run.PrintLine("Nothing to do!  Hey Cool, I'm outta here!");
  run.process.EndProgram();
}

// Each planned move as the interpreter would meet it, told and not made: an upload it
// could not move (unreadable, held by another program, a directory it may not write)
// would stay waiting, which leaves the run's work undone.
void ForeseeMoves(Runtime& run, const RunSettings& settings, const PlannedWork& work) {
  Text upload;
  Text area;
  for (const PlannedWork::PlannedMove& move : work.plannedMoves) {
    JoinTextsInto(upload, {settings.uploadDir, "\\", move.entryName});
    JoinTextsInto(area, {settings.downloadDir, "\\", move.areaDir});
    const std::optional<std::string> refusal = run.files.ForeseeMove(upload, area);
    if (!refusal) continue;
    run.notes.Tell(PrintableInNote(TrimmedName(move.entryName)) + " would stay in " +
                   PrintableInNote(settings.uploadDir) + ": its move to " + PrintableInNote(area) +
                   " would be refused (" + *refusal + ")");
    run.process.NoteWorkLeftUndone();
  }
}

void RunBatchFile(Runtime& run, const RunSettings& settings, PlannedWork& work) {
  run.console.LocateCursor(std::nullopt, std::nullopt, 0);
  run.console.ClearScreen();
  run.process.RunCommand(settings.batchName);
  // The upload directory and the areas that the interpreter changed are read again for
  // the run's last looks; their old indexes, which a large board makes large, go with the
  // process's memory at its end rather than entry by entry now.
  run.files.KeepReplacedDirectoriesUntilExit();
  CheckInterpreterEnd(run, settings);
  CheckPlannedMoves(run, settings, work);
}

}  // namespace korvan
