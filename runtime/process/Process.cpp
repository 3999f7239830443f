#include "runtime/process/Process.h"

namespace korvan {

namespace {
constexpr int kWorkLeftUndoneExitCode = 2;
}

Process::Process(host::Host& host, Console& console) : host_(host), console_(console) {}

void Process::StartUp() {
  // Below 2.0 the run never gets here (see RunProgram): that end is silent.
  if (!host_.version.AtLeast(2, 10)) RaiseFatal(fatal::kRequiresDos210);
  if (!host_.files.CurrentDrive()) RaiseFatal(fatal::kNoDrive);
  if (!host_.files.drives().currentDirectoryNamed()) RaiseFatal(fatal::kNoDosName);
  // The PC's trap and critical-error hooks have no counterpart here: device errors come
  // back from the host layer as values and are translated where they are met.
  state_.inputRedirected = !host_.inputIsTerminal;
  state_.outputRedirected = !host_.outputIsTerminal;
  // A run without a screen only models it: its standard output is not the screen's road.
  console_.SetOutputRedirected(state_.outputRedirected && host_.screen == host::ScreenUse::kDrawn);
  state_.breakStateAtStart = !host_.breakState.off();
  host_.breakState.SwitchOff();
  // Keys typed during the run wait unseen, as in the PC's keyboard buffer.
  host_.terminal.EchoOff();
}

void Process::CloseAllChannels() {
  if (closeAll_) closeAll_();
}

void Process::RestoreSystem() {
  console_.RestoreAtEnd();
  host_.terminal.RestoreSettings();
  if (state_.breakStateAtStart) host_.breakState.Restore();
}

void Process::EndProgram() {
  CloseAllChannels();
  RestoreSystem();
  throw ProgramEnd{workLeftUndone_ ? kWorkLeftUndoneExitCode : 0};
}

}  // namespace korvan
