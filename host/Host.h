#pragma once
// The stand-in for DOS and the PC: everything korvan asks of the system, made once
// in main and handed to the services. Nothing outside host/ calls POSIX.

#include "host/files/FileSystem.h"
#include "host/system/ErrorOutput.h"
#include "host/system/Signals.h"
#include "host/system/StandardOutput.h"
#include "host/system/System.h"
#include "host/terminal/Terminal.h"

namespace korvan::host {

// Whether the run has a screen: a run that only tells what it would do draws none.
enum class ScreenUse { kDrawn, kNone };

struct Host {
  Host(int argc, char** argv, char** envp, ScreenUse screen = ScreenUse::kDrawn)
      : screen(screen),
        environment(argc, argv, envp),
        version(ParseDosVersion(environment.Get("KORVAN_DOS_VERSION"))),
        files(DriveMap(environment, HostCurrentDirectory()), version),
        terminal(screen == ScreenUse::kDrawn ? Terminal::OpenControlling(LocaleIsUtf8(environment))
                                             : Terminal(-1, false, false)),
        inputIsTerminal(IsTerminal(0)),
        outputIsTerminal(IsTerminal(1)),
        errorOutput(
            ErrorOutput::StandardError(terminal.Shows(2), environment.Get("JOURNAL_STREAM"))) {
    SetSignalDispositions(terminal.exists() ? SignalScreen::kTerminal : SignalScreen::kNone);
  }
  // A host with the given environment and screen, writing no notes to standard error
  // (tests).
  Host(Environment environment_, Terminal terminal_, bool inputIsTerminal_, bool outputIsTerminal_)
      : environment(std::move(environment_)),
        version(ParseDosVersion(environment.Get("KORVAN_DOS_VERSION"))),
        files(DriveMap(environment, HostCurrentDirectory()), version),
        terminal(std::move(terminal_)),
        inputIsTerminal(inputIsTerminal_),
        outputIsTerminal(outputIsTerminal_) {
    SetSignalDispositions(terminal.exists() ? SignalScreen::kTerminal : SignalScreen::kNone);
  }

  ScreenUse screen = ScreenUse::kDrawn;
  Environment environment;
  DosVersion version;
  FileSystem files;
  Terminal terminal;
  StandardOutput standardOutput;
  BreakState breakState;
  bool inputIsTerminal;
  bool outputIsTerminal;
  // Notes for an operator who is not at the screen; none when standard error is the
  // screen's own terminal.
  ErrorOutput errorOutput;
};

}  // namespace korvan::host
