/*
 * Runs the main line inside one frame and turns its outcome into an exit code. RunProgram builds
 * the Runtime, starts the process and calls the main line; a normal end, a failure and a fatal
 * condition each arrive as a thrown value. The two failing ends write their report first, then
 * close the channels and restore the system.
 */
#include <new>

#include "runtime/Runtime.h"
#include "runtime/failure/Report.h"

namespace korvan {

Runtime::Runtime(host::Host& host_)
    : host(host_),
      console(host_.terminal, host_.standardOutput, host_.terminal.Size()),
      drives(host_.files),
      channels(host_.files, drives),
      process(host_, console) {
  console.SetOutputRedirected(!host_.outputIsTerminal);
  // The closer captures this, so the Runtime must stay at its address for as long as process may
  // call it.
  process.SetChannelCloser([this] { channels.CloseAll(); });
}

void Runtime::PrintLine(std::string_view text, Site where) {
  if (channels.outputSelected()) {
    channels.PrintLine(text, where);
  } else {
    console.PrintLine(text);
  }
}

namespace {

constexpr int kFatalExitCode = 1;

// Writes text through direct console output; each CR LF also moves the print position.
void WriteReportText(Runtime& run, std::string_view text) {
  run.console.WriteDirect(text);
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
       at = text.find("\r\n", at + 2)) {
    run.console.NoteReportLineEnd();
  }
}

void WaitForKeyAfterReport(Runtime& run) {
  std::string prompt = "\r\n";
  prompt += CatalogueText(catalogue::kHitAnyKey);
  WriteReportText(run, prompt);
  host::WaitForKey(0);
  WriteReportText(run, "\r\n");
}

int EndAfterFailure(Runtime& run, Failure failure) {
  for (;;) {
    // Closing the channels can itself raise a failure; the catch below then makes that one the
    // reported number and the exit code.
    try {
      run.currentFailure = failure.number;
      const int label = failure.labelled ? run.steps.current() : StepLabels::kNone;
      WriteReportText(run, FormatFailureReport(failure.number, label, failure.where));
      run.process.CloseAllChannels();
      const ProcessState& state = run.process.state();
      if (run.currentFailure != 0 && !state.inputRedirected && !state.outputRedirected) {
        WaitForKeyAfterReport(run);
      }
      run.process.RestoreSystem();
      return failure.number;
    } catch (const Failure& again) {
      failure = again;  // reported the same way; the end sequence starts again
    }
  }
}

int EndAfterFatal(Runtime& run, const FatalCondition& condition) {
  WriteReportText(run, FormatFatalReport(condition.message));
  try {
    run.process.CloseAllChannels();
  } catch (const Failure&) {
    // The fatal report stands; a channel that cannot be written is closed already.
  }
  run.process.RestoreSystem();
  return kFatalExitCode;
}

}  // namespace

int RunProgram(host::Host& host, const std::function<void(Runtime&)>& mainLine) {
  // Below version 2.0 the program ends at once, without a word.
  if (!host.version.AtLeast(2, 0)) return kFatalExitCode;
  // Built outside the try blocks because the handlers below still use it.
  Runtime run(host);
  try {
    // The inner try turns exhausted memory into a Failure. It has to be nested: what a handler
    // throws is not caught by the other handlers of the same try.
    try {
      run.process.StartUp();
      mainLine(run);
      // Ends by throwing ProgramEnd; a failure while it closes the channels is reported like one
      // from the main line.
      run.process.EndProgram();
    } catch (const std::bad_alloc&) {
      RaiseFailure(failure::kOutOfStringSpace);
    }
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  } catch (const Failure& failure) {
    return EndAfterFailure(run, failure);
  } catch (const FatalCondition& condition) {
    return EndAfterFatal(run, condition);
  }
  return 0;
}

}  // namespace korvan
