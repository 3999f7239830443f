// The batch file's life: removed before the scan, measured after it, run through the
// command interpreter, and removed again.

#include "mover/Mover.h"
#include "mover/Steps.h"
#include "mover/UndoneWork.h"
#include "runtime/process/DeleteFiles.h"

namespace korvan {

void ClearBatchFile(Runtime& run, MoverValues& values) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({14});
  channels.OpenOwnChannel(values.batchName, 14, -1, 2);
  channels.SelectOutputChannel(14);
  run.PrintLine(values.batchName);
  channels.CloseChannels({14});
  // The file now exists whatever was there before, so the delete always finds it.
  DeleteFiles(values.batchName, run.host.files, run.channels, run.drives);
}

void MeasureBatchFile(Runtime& run, MoverValues& values) {
  ChannelTable& channels = run.channels;
  channels.CloseChannels({2});
  channels.CloseChannels({14});
  channels.OpenOwnChannel(values.batchName, 14, -1, 0x4008);
  values.batchSize = channels.ChannelLength(14);
  channels.CloseChannels({14});
}

void NothingToDo(Runtime& run) {
  run.steps.Call(step::kNothingToDo);
  run.console.LocateCursor(12, 1, std::nullopt);
  run.PrintLine("Nothing to do!  Hey Cool, I'm outta here!");
  run.process.EndProgram();
}

void RunBatchFile(Runtime& run, MoverValues& values) {
  run.console.LocateCursor(std::nullopt, std::nullopt, 0);
  run.console.ClearScreen();
  run.process.RunCommand(values.batchName);
  CheckInterpreterEnd(run, values);
  CheckPlannedMoves(run, values);
}

}  // namespace korvan
