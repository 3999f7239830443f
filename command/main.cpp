// korvan-command: runs "/C command..." or, without arguments, command lines from
// standard input, on the same drives and names as korvan.

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "command/BatchText.h"
#include "command/Interpreter.h"
#include "host/Host.h"
#include "host/system/Signals.h"
#include "host/text/Ascii.h"
#include "korvan/Version.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: korvan-command /C COMMAND...\n"
    "       korvan-command\n"
    "Carries out one command line (/C), or command lines read from standard input until\n"
    "EXIT, on the drives of the KORVAN_DRIVE_<L> settings. Commands: MOVE SOURCE\n"
    "DESTINATION (never overwrites), ECHO TEXT, REM TEXT, EXIT, and NAME[.BAT] to run a\n"
    "batch file. Exit status 0 when every command succeeded, 1 otherwise.\n"
    "  --help, -h, /?   show this text\n"
    "  --version, -V    show the version\n"
    "See korvan-command(1).\n";

// The one argument that asks for the usage or the version instead of a command.
bool AnswerQuestion(int argc, char** argv) {
  if (argc != 2) return false;
  const std::string_view argument = argv[1];
  if (argument == "--help" || argument == "-h" || argument == "/?") {
    std::cout << kUsage;
  } else if (argument == "--version" || argument == "-V") {
    std::cout << "korvan-command (korvan) " << korvan::kVersion << "\n";
  } else {
    return false;
  }
  return true;
}

// KORVAN_COMMAND_THREADS: how many moves of a batch file may be made at once, 1 to 64;
// without the setting, or with any other value, 4.
int MoveThreads(const korvan::host::Environment& environment) {
  constexpr int kDefault = 4;
  constexpr int kMost = 64;
  const std::optional<std::string> setting = environment.Get("KORVAN_COMMAND_THREADS");
  if (!setting || setting->empty() || setting->size() > 2) return kDefault;
  int threads = 0;
  for (const char c : *setting) {
    if (c < '0' || c > '9') return kDefault;
    threads = threads * 10 + (c - '0');
  }
  return threads >= 1 && threads <= kMost ? threads : kDefault;
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  namespace host = korvan::host;
  // A closed standard output must never stop the moves half-way.
  host::SetSignalDispositions(host::SignalScreen::kNone);
  if (AnswerQuestion(argc, argv)) {
    std::cout.flush();
    return std::cout.good() ? 0 : 1;
  }
  const host::Environment environment(argc, argv, envp);
  host::FileSystem files(host::DriveMap(environment, host::HostCurrentDirectory()),
                         host::ParseDosVersion(environment.Get("KORVAN_DOS_VERSION")));
  if (!files.CurrentDrive()) {
    std::cout << "Current directory is on no drive\r\n";
    return 1;
  }
  if (!files.drives().currentDirectoryNamed()) {
    std::cout << "Current directory has no DOS name\r\n";
    return 1;
  }
  // A move not made is told on standard error too, unless that is the terminal.
  korvan::command::Interpreter interpreter(
      files, std::cout, MoveThreads(environment),
      host::ErrorOutput::StandardError(host::IsTerminal(2), environment.Get("JOURNAL_STREAM")));
  if (argc > 1 && host::AsciiUpper(argv[1]) == "/C") {
    std::string line;
    for (int i = 2; i < argc; ++i) {
      if (i > 2) line += ' ';
      line += argv[i];
    }
    interpreter.RunLine(line);
  } else {
    interpreter.RunInteractive(std::cin, host::IsTerminal(0));
  }
  std::cout.flush();
  return interpreter.exitCode();
}
