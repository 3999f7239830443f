#pragma once
// The command-line conventions every Linux program keeps: a command line that is
// exactly one of --help, -h, /?, --version or -V asks for the usage or the version and
// is no configuration name.

namespace korvan {

enum class CommandLineRequest { kRun, kUsage, kVersion };

// What the arguments after the program's name ask for.
CommandLineRequest ReadCommandLineRequest(int argc, const char* const* argv);

// The text that answers a request for the usage or the version, with its line ends.
const char* RequestAnswer(CommandLineRequest request);

}  // namespace korvan
