#pragma once
// The program's run from start to end, around its main line.

#include <functional>

#include "host/Host.h"
#include "runtime/Runtime.h"

namespace korvan {

// Runs the program: start-up, the main line, and the end of the run, normal or after a
// failure. Answers the process's exit code.
int RunProgram(host::Host& host, const std::function<void(Runtime&)>& mainLine,
               RunOptions options = {});
// The same for the process itself: the host made from its arguments (the words of the
// command tail after argv[0]) and environment, with no screen for a dry run. Memory
// running out in the main line is a failure of the run.
int RunProgram(int argc, char** argv, char** envp, const std::function<void(Runtime&)>& mainLine,
               RunOptions options);
// Until the run exists, memory running out ends the process with the fatal report "Out
// of memory" and exit code 1: making a report then could fail too.
void EndProcessOnFailedAllocation();

}  // namespace korvan
