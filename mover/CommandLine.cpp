#include "mover/CommandLine.h"

#include <string>
#include <string_view>

#include "korvan/Version.h"

namespace korvan {

namespace {

constexpr const char* kUsage =
    "Usage: korvan [CONFIG]\n"
    "Files the waiting uploads that a bulletin board's listing names into their file\n"
    "areas: one MOVE line per upload in TEMP.BAT, one line in the area's FILES.BBS, then\n"
    "the batch file run through the command interpreter.\n"
    "\n"
    "CONFIG is the configuration file, KORVAN.CFG in the current directory by default.\n"
    "Drive letters are host directories: KORVAN_DRIVE_D=/srv/bbs/download, and so on.\n"
    "\n"
    "  -h, --help, /?   show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "Exit status: 0 when all is done; 2 when work was left undone (told on standard\n"
    "error); the failure number after a failure report; 1 for a fatal condition.\n"
    "See korvan(1).\n";

}  // namespace

CommandLineRequest ReadCommandLineRequest(int argc, const char* const* argv) {
  if (argc != 2 || argv[1] == nullptr) return CommandLineRequest::kRun;
  const std::string_view word = argv[1];
  if (word == "--help" || word == "-h" || word == "/?") return CommandLineRequest::kUsage;
  if (word == "--version" || word == "-V") return CommandLineRequest::kVersion;
  return CommandLineRequest::kRun;
}

const char* RequestAnswer(CommandLineRequest request) {
  static const std::string version = "korvan " + std::string(kVersion) + "\n";
  return request == CommandLineRequest::kVersion ? version.c_str() : kUsage;
}

}  // namespace korvan
