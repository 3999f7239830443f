#include "runtime/Run.h"

#include <new>

#include "runtime/failure/Report.h"
#include "runtime/names/NameForms.h"
#include "runtime/process/DeleteFiles.h"

namespace korvan {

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

// The failure in one line on standard error, for an operator who is not at the screen:
// with the file it met, where and what that is, or else what the run was at.
void TellFailure(Runtime& run, const Failure& failure, int label) {
  const std::string& atHand = run.files.pathAtHand();
  const bool withFile = IsFileFailure(failure.number) && !atHand.empty();
  if (!withFile && !run.failureSubject.empty()) {
    run.notes.Tell(FormatFailureNote(failure.number, label, run.failureSubject));
    return;
  }
  FailedFile file;
  if (withFile) {
    file.dosPath = PathWithoutPadding(atHand);
    file.hostPath = run.files.HostPathOf(file.dosPath).value_or("");
    if (run.failureCause) file.cause = run.failureCause(file.dosPath);
  }
  run.notes.Tell(FormatFailureNote(failure.number, label, withFile ? &file : nullptr),
                 host::NotePriority::kFailure);
}

int EndAfterFailure(Runtime& run, Failure failure) {
  bool told = false;
  for (;;) {
    try {
      const int label = failure.labelled ? run.steps.current() : StepLabels::kNone;
      const std::string report = FormatFailureReport(failure.number, label, failure.where);
      WriteReportText(run, report);
      if (run.options.dryRun) {
        // A dry run's report is a line of its plan.
        const std::size_t start = report.find_first_not_of("\r\n");
        run.notes.Plan(report.substr(start, report.find('\r', start) - start));
      }
      if (!told) {
        told = true;
        TellFailure(run, failure, label);
      }
      run.process.CloseAllChannels();
      const ProcessState& state = run.process.state();
      if (!state.inputRedirected && !state.outputRedirected && !run.options.dryRun) {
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

int RunProgram(host::Host& host, const std::function<void(Runtime&)>& mainLine,
               RunOptions options) {
  // Below version 2.0 the program ends at once, without a word.
  if (!host.version.AtLeast(2, 0)) return kFatalExitCode;
  Runtime run(host, options);
  try {
    try {
      run.process.StartUp();
      mainLine(run);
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

int RunProgram(int argc, char** argv, char** envp, const std::function<void(Runtime&)>& mainLine,
               RunOptions options) {
  host::Host host(argc, argv, envp,
                  options.dryRun ? host::ScreenUse::kNone : host::ScreenUse::kDrawn);
  const int exitCode = RunProgram(
      host,
      [&mainLine](Runtime& run) {
        // The run's failure reports exist: memory running out is a failure of the run.
        // Once the run's own work is over, however it ended, memory running out while
        // its end is told ends the process with the fatal report again, never with an
        // exception that nothing catches.
        struct EndOnFailedAllocationAgain {
          ~EndOnFailedAllocationAgain() { EndProcessOnFailedAllocation(); }
        } again;
        host::RaiseOnFailedAllocation();
        mainLine(run);
      },
      options);
  // The run is over and the process ends with it: the directory indexes, which a large
  // board makes large, go with the process's memory.
  host.files.ForgetDirectoriesUntilExit();
  return exitCode;
}

void EndProcessOnFailedAllocation() {
  // Made ahead: making it then could fail too.
  static constexpr std::string_view kOutOfMemoryReport = "\r\nOut of memory\r\n";
  host::EndOnFailedAllocation(kOutOfMemoryReport, kFatalExitCode);
}

}  // namespace korvan
