#pragma once
// The frame of the run: start-up, the end of the program, and the system state
// that both put back (the console, the break state).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/Host.h"
#include "host/process/Spawn.h"
#include "runtime/console/Console.h"

namespace korvan {

struct ProcessState {
  bool breakStateAtStart = true;  // break checking was on: the host's signals as found
  bool inputRedirected = false;
  bool outputRedirected = false;
};

// Thrown by EndProgram once the end steps are done; main returns its exit code.
struct ProgramEnd {
  int exitCode = 0;
};

class Process {
 public:
  Process(host::Host& host, Console& console);

  // Start-up from the version test to switching break checking off. Raises the fatal
  // "Requires DOS 2.10 or later" below version 2.10, and "Current directory is on no
  // drive" when no drive letter holds the host's current directory.
  void StartUp();

  // Closes every channel, puts the system back and ends the run with exit code 0, or 2
  // when some of the run's work was left undone.
  [[noreturn]] void EndProgram();
  // Something the run was to do stays undone (an upload passed over, a failed
  // interpreter): a normal end then exits with 2.
  void NoteWorkLeftUndone() { workLeftUndone_ = true; }
  bool workLeftUndone() const { return workLeftUndone_; }

  // Runs the command through the command interpreter and waits for it to end. Failure 5
  // for a command over 124 bytes or an interpreter that cannot be started, 7 when the
  // start is refused for lack of memory. The child's end does not change the run; it is
  // kept in lastChild.
  void RunCommand(std::string_view command, Site where = Site::current());
  // How the last child that RunCommand started ended.
  const host::SpawnOutcome& lastChild() const { return lastChild_; }
  const std::string& lastChildProgram() const { return lastChildProgram_; }

  // The interpreter's host path, by the COMSPEC entry, "\COMMAND.COM" on the current
  // drive, or korvan-command beside the running program.
  std::string FindInterpreter() const;

  // The channel table registers how every open channel is closed at the end of a run.
  void SetChannelCloser(std::function<void()> closeAll) { closeAll_ = std::move(closeAll); }
  void CloseAllChannels();
  // The console's start-up cursor, the break state.
  void RestoreSystem();

  const ProcessState& state() const { return state_; }

 private:
  host::Host& host_;
  Console& console_;
  ProcessState state_;
  std::function<void()> closeAll_;
  host::SpawnOutcome lastChild_;
  std::string lastChildProgram_;
  bool workLeftUndone_ = false;
};

}  // namespace korvan
