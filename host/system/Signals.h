#pragma once
// Every signal disposition the programs set, set in one place: once at start for the
// whole run, and the break state that the run switches around a child program.

#include <memory>

namespace korvan::host {

// Whether the run draws on a terminal whose settings must be put back should a signal
// end it.
enum class SignalScreen { kTerminal, kNone };

// The dispositions the run keeps from start to end. SIGPIPE is ignored (a write to a
// pipe nobody reads fails instead of ending the process) and so is SIGXFSZ (a write past
// the file-size limit is a short write, as on a full disk). With a terminal, SIGTERM and SIGHUP
// (when they are not ignored: a run under nohup keeps SIGHUP ignored) put the terminal
// back (PutTerminalBack) and remove the run's lock file (RemoveRunLockFile) before they
// end the process as they would have. Made again, it
// changes nothing.
void SetSignalDispositions(SignalScreen screen);

// For a child that starts in the run's own memory, before it starts its program: the
// signals the run catches get their default dispositions again, so that no handler of the
// run's can run in the child. Only sigaction is called, and only for those signals.
void DefaultCaughtSignals();

// For a thread the program starts to work beside its main thread: every signal is left
// to the main thread, so the signals reach the calls they reached before.
void LeaveSignalsToMainThread();

// Break checking: while korvan runs, SIGINT and SIGQUIT are ignored; the dispositions
// found at start are put back around the child and at the end.
class BreakState {
 public:
  BreakState();
  ~BreakState();
  BreakState(const BreakState&) = delete;
  BreakState& operator=(const BreakState&) = delete;

  void SwitchOff();  // ignore SIGINT and SIGQUIT
  void Restore();    // the dispositions found at construction
  bool off() const { return off_; }

 private:
  struct Found;  // the dispositions found at construction
  std::unique_ptr<Found> found_;
  bool off_ = false;
};

}  // namespace korvan::host
