#include "runtime/process/Process.h"

namespace korvan {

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
  console_.SetOutputRedirected(state_.outputRedirected);
  state_.breakStateAtStart = !host_.breakState.off();
  host_.breakState.SwitchOff();
}

void Process::CloseAllChannels() {
  if (closeAll_) closeAll_();
}

void Process::RestoreSystem() {
  console_.RestoreAtEnd();
  if (state_.breakStateAtStart) host_.breakState.Restore();
}

void Process::EndProgram() {
  CloseAllChannels();
  RestoreSystem();
  throw ProgramEnd{0};
}

}  // namespace korvan
