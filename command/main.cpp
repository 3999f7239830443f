// korvan-command: runs "/C command..." or, without arguments, command lines from
// standard input, on the same drives and names as korvan.

#include <cstdlib>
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

// The exit status of a refused command line.
constexpr int kUsageExitCode = 64;

constexpr std::string_view kUsage =
    "Usage: korvan-command /C COMMAND...\n"
    "       korvan-command\n"
    "Carries out one command line (/C), or command lines read from standard input until\n"
    "EXIT, on the drives of the KORVAN_DRIVE_<L> settings. Commands: MOVE SOURCE\n"
    "DESTINATION (never overwrites), ECHO TEXT, REM TEXT, EXIT, and NAME[.BAT] to run a\n"
    "batch file. Exit status 0 when every command succeeded, 1 otherwise, 64 for an\n"
    "unknown option.\n"
    "  --help, -h, /?   show this text\n"
    "  --version, -V    show the version\n"
    "See korvan-command(1).\n";

// A command line that is not "/C ...": its words are options, and only --help (-h, /?)
// and --version (-V) are known. The usage wins over the version; with neither, the
// first other word is refused. Answers with the exit status, or nothing for a run.
std::optional<int> AnswerOptions(int argc, char** argv) {
  if (argc < 2 || korvan::host::AsciiUpper(argv[1]) == "/C") return std::nullopt;
  bool usage = false;
  bool version = false;
  const char* refused = nullptr;
  for (int index = 1; index < argc; ++index) {
    const std::string_view word = argv[index];
    if (word == "--help" || word == "-h" || word == "/?") {
      usage = true;
    } else if (word == "--version" || word == "-V") {
      version = true;
    } else if (refused == nullptr) {
      refused = argv[index];
    }
  }
  if (!usage && !version) {
    std::cerr << "korvan-command: "
              << (refused[0] == '-' || refused[0] == '/'
                      ? "unknown option " + std::string(refused)
                      : "unexpected argument \"" + std::string(refused) +
                            "\"; a command line goes after /C")
              << " (korvan-command --help lists the options)\n";
    return kUsageExitCode;
  }
  if (usage) {
    std::cout << kUsage;
  } else {
    std::cout << "korvan-command (korvan) " << korvan::kVersion << "\n" << korvan::kVersionNotice;
  }
  std::cout.flush();
  return std::cout.good() ? 0 : 1;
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
  if (const std::optional<int> answered = AnswerOptions(argc, argv)) return *answered;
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
  // The process ends without taking its indexes, moves and threads apart one by one: the
  // system frees them all at once.
  std::exit(interpreter.exitCode());
}
