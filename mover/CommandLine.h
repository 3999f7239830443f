#pragma once
// The command line: the words that begin with "-", wherever they stand up to a "--",
// are options (the short ones may be grouped: -nv); the other words, joined by one
// blank, are the configuration name. --help, -h or /? anywhere asks for the usage;
// otherwise --version or -V anywhere asks for the version; otherwise an option that is
// none of the known ones is refused.

#include <string>
#include <vector>

namespace korvan {

enum class CommandLineRequest { kRun, kUsage, kVersion, kRefused };

struct CommandLine {
  CommandLineRequest request = CommandLineRequest::kRun;
  bool dryRun = false;        // --dry-run, -n: print the plan, touch nothing
  bool verbose = false;       // --verbose, -v: tell each upload that was filed, too
  std::vector<int> operands;  // argv's words of the configuration name, in order
  std::string refused;        // the first option refused, as the refusal names it
};

// What the arguments after the program's name ask for.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// The text that answers a request for the usage or the version, with its line ends.
const char* RequestAnswer(CommandLineRequest request);
// The line that refuses a command line, with its line end.
std::string RefusalLine(const CommandLine& line);

// The exit status of a refused command line.
inline constexpr int kUsageExitCode = 64;

}  // namespace korvan
