/*
 * Turns the argument words into a CommandLine and supplies the texts that answer or refuse it.
 * ReadCommandLine decides what is asked for; RequestAnswer and RefusalLine only build text, so
 * printing and exiting are left to the caller. The configuration name is not copied: firstOperand
 * tells where in argv it starts.
 */
#include "mover/CommandLine.h"

#include <string_view>

#include "korvan/Version.h"

namespace korvan {

namespace {

// The options listed here must be kept in step with the words ReadCommandLine compares, and status
// 64 with kUsageExitCode.
constexpr const char* kUsage =
    "Usage: korvan [OPTION...] [CONFIG]\n"
    "Files the waiting uploads that a bulletin board's listing names into their file\n"
    "areas: one MOVE line per upload in TEMP.BAT, one line in the area's FILES.BBS, then\n"
    "the batch file run through the command interpreter.\n"
    "\n"
    "CONFIG is the configuration file, KORVAN.CFG in the current directory by default.\n"
    "Drive letters are host directories: KORVAN_DRIVE_D=/srv/bbs/download, and so on.\n"
    "\n"
    "  -n, --dry-run    print what a run would do (each MOVE line and FILES.BBS line),\n"
    "                   touching no file and running nothing\n"
    "  -v, --verbose    also tell on standard error each upload that was filed\n"
    "  --               end of the options: what follows is the configuration name\n"
    "  -h, --help, /?   show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "Exit status: 0 when all is done; 2 when work was left undone (told on standard\n"
    "error); the failure number after a failure report; 1 for a fatal condition; 64 for\n"
    "an unknown option.\n"
    "See korvan(1).\n";

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // Help and version count only as the sole argument. In "korvan -n --help" the loop below refuses
  // --help as unknown, and in "korvan /? X" the "/?" begins the configuration name.
  if (argc == 2 && argv[1] != nullptr) {
    const std::string_view word = argv[1];
    if (word == "--help" || word == "-h" || word == "/?") {
      line.request = CommandLineRequest::kUsage;
      return line;
    }
    if (word == "--version" || word == "-V") {
      line.request = CommandLineRequest::kVersion;
      return line;
    }
  }
  // "korvan -n -v MY.CFG" stops with firstOperand at 3. With no operand it ends equal to argc, or
  // stays 1.
  for (; line.firstOperand < argc && argv[line.firstOperand] != nullptr; ++line.firstOperand) {
    const std::string_view word = argv[line.firstOperand];
    // An empty word ends the options too; a lone "-" does not and is refused below.
    if (word.empty() || word[0] != '-') break;
    if (word == "--") {
      ++line.firstOperand;
      break;
    }
    if (word == "--dry-run" || word == "-n") {
      line.dryRun = true;
    } else if (word == "--verbose" || word == "-v") {
      line.verbose = true;
    } else {
      line.request = CommandLineRequest::kRefused;
      line.refused = word;
      break;
    }
  }
  return line;
}

const char* RequestAnswer(CommandLineRequest request) {
  // Static, so the pointer returned stays valid after the call.
  static const std::string version = "korvan " + std::string(kVersion) + "\n";
  return request == CommandLineRequest::kVersion ? version.c_str() : kUsage;
}

std::string RefusalLine(const CommandLine& line) {
  return "korvan: unknown option " + line.refused + " (korvan --help lists the options)\n";
}

}  // namespace korvan
