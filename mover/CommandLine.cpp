/*
 * Turns the program's arguments into a CommandLine record and supplies the texts that answer it.
 * One pass over argv sets the flags, gathers the operands and notes the first unknown option, and
 * only after it is the request chosen. The caller acts on that request: RequestAnswer gives the
 * usage or version text, RefusalLine the error built from the refused option.
 */
#include "mover/CommandLine.h"

#include <string_view>
#include <utility>

#include "korvan/Version.h"

namespace korvan {

namespace {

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
    "  --               ends the options (they may stand anywhere; -nv groups two)\n"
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
  bool usage = false;
  bool version = false;
  bool optionsEnded = false;
  // Only the first refusal is kept, and reading goes on after it, since a later --help or
  // --version still outranks it.
  const auto refuse = [&line](std::string what) {
    if (line.refused.empty()) line.refused = std::move(what);
  };
  for (int index = 1; index < argc && argv[index] != nullptr; ++index) {
    const std::string_view word = argv[index];
    // An empty word counts as an operand, and this test also keeps word[0] from being read on one.
    // Operands are stored as indexes into argv, not as copies.
    if (optionsEnded || word.empty() || (word[0] != '-' && word != "/?")) {
      line.operands.push_back(index);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help" || word == "/?") {
      usage = true;
    } else if (word == "--version") {
      version = true;
    } else if (word == "--dry-run") {
      line.dryRun = true;
    } else if (word == "--verbose") {
      line.verbose = true;
    } else if (word.size() == 1 || word[1] == '-') {
      refuse(std::string(word));  // "-", or a long option that is none of the above
    } else {
      // Letters before an unknown one still take effect: -nx sets dryRun, then refuses "-x in
      // -nx", while -x alone is refused as "-x".
      for (const char letter : word.substr(1)) {
        switch (letter) {
          case 'h':
            usage = true;
            break;
          case 'V':
            version = true;
            break;
          case 'n':
            line.dryRun = true;
            break;
          case 'v':
            line.verbose = true;
            break;
          default:
            refuse(word.size() == 2 ? std::string(word)
                                    : "-" + std::string(1, letter) + " in " + std::string(word));
        }
      }
    }
  }
  // With none of these the request stays kRun, its default.
  if (usage) {
    line.request = CommandLineRequest::kUsage;
  } else if (version) {
    line.request = CommandLineRequest::kVersion;
  } else if (!line.refused.empty()) {
    line.request = CommandLineRequest::kRefused;
  }
  return line;
}

const char* RequestAnswer(CommandLineRequest request) {
  // Static, so the pointer from c_str() stays valid after the return. Any request but kVersion
  // gets the usage text.
  static const std::string version =
      "korvan " + std::string(kVersion) + "\n" + std::string(kVersionNotice);
  return request == CommandLineRequest::kVersion ? version.c_str() : kUsage;
}

std::string RefusalLine(const CommandLine& line) {
  return "korvan: unknown option " + line.refused + " (korvan --help lists the options)\n";
}

}  // namespace korvan
