#pragma once
// The command line: options first, then the words of the configuration name. A command
// line that is exactly one of --help, -h, /?, --version or -V asks for the usage or the
// version and is no configuration name. "--" ends the options; a word in their place
// that begins with "-" and is none of them is refused.

#include <string>

namespace korvan {

enum class CommandLineRequest { kRun, kUsage, kVersion, kRefused };

struct CommandLine {
  CommandLineRequest request = CommandLineRequest::kRun;
  bool dryRun = false;   // --dry-run, -n: print the plan, touch nothing
  bool verbose = false;  // --verbose, -v: tell each upload that was filed, too
  int firstOperand = 1;  // argv's first word of the configuration name
  std::string refused;   // the word refused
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
