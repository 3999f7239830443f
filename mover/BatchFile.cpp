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

void ClearBatchFile(Runtime& run, MoverValues& values) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({channel::kBatch});
  channels.OpenOwnChannel(values.batchName, channel::kBatch, channel::kDefaultRecord,
                          channel::kOutput);
  channels.SelectOutputChannel(channel::kBatch);
  run.PrintLine(values.batchName);
  channels.CloseChannels({channel::kBatch});
  // The file now exists whatever was there before, so the delete always finds it.
  run.DeleteFiles(values.batchName);
}

// The batch file's first open, told and not made: the delete after it, and the scan's
// append, need what its making needs, the current directory's leave to write.
void ForeseeBatchFile(Runtime& run, MoverValues& values) {
  (void)run.channels.ForeseeOpenChannel(values.batchName, channel::kBatch, channel::kDefaultRecord,
                                        channel::kOutput, true);
  // A hidden or system batch file is written over in place, and the delete after it,
  // which finds normal files only, does not find it.
  const Text batchPath = MakeFullPath(values.batchName, run.drives).path;
  if (!run.files.IsListed(batchPath)) return;
  std::int16_t status = 0, year = 0, month = 0, day = 0;
  ProbeFile(run.files, batchPath, status, year, month, day);
  if (status != 0) RaiseFailure(failure::kFileNotFound);
}

void MeasureBatchFile(Runtime& run, MoverValues& values) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({channel::kFileList});
  channels.CloseChannels({channel::kBatch});
  channels.OpenOwnChannel(values.batchName, channel::kBatch, channel::kDefaultRecord,
                          channel::kAppendDenyNone);
  values.batchSize = channels.ChannelLength(channel::kBatch);
  channels.CloseChannels({channel::kBatch});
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
void ForeseeMoves(Runtime& run, const MoverValues& values) {
  Text upload;
  Text area;
  for (const MoverValues::PlannedMove& move : values.plannedMoves) {
    JoinTextsInto(upload, {values.uploadDir, "\\", move.entryName});
    JoinTextsInto(area, {values.downloadDir, "\\", move.areaDir});
    const std::optional<std::string> refusal = run.files.ForeseeMove(upload, area);
    if (!refusal) continue;
    run.notes.Tell(PrintableInNote(TrimmedName(move.entryName)) + " would stay in " +
                   PrintableInNote(values.uploadDir) + ": its move to " + PrintableInNote(area) +
                   " would be refused (" + *refusal + ")");
    run.process.NoteWorkLeftUndone();
  }
}

void RunBatchFile(Runtime& run, MoverValues& values) {
  run.console.LocateCursor(std::nullopt, std::nullopt, 0);
  run.console.ClearScreen();
  run.process.RunCommand(values.batchName);
  CheckInterpreterEnd(run, values);
  CheckPlannedMoves(run, values);
}

}  // namespace korvan
