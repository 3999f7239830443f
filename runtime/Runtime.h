#pragma once
// The run-time services of one run, made once and handed to the mover.

#include <functional>
#include <string_view>

#include "host/Host.h"
#include "runtime/channels/ChannelTable.h"
#include "runtime/channels/HostDriveQuery.h"
#include "runtime/console/Console.h"
#include "runtime/failure/StepLabels.h"
#include "runtime/process/Process.h"

namespace korvan {

struct Runtime {
  explicit Runtime(host::Host& host);

  // One line to the screen, or to the output channel selected for this statement.
  void PrintLine(std::string_view text, Site where = Site::current());

  host::Host& host;
  StepLabels steps;
  Console console;
  HostDriveQuery drives;
  ChannelTable channels;
  Process process;
  int currentFailure = 0;
};

// Runs the program: start-up, the main line, and the end of the run, normal or after a
// failure. Answers the process's exit code.
int RunProgram(host::Host& host, const std::function<void(Runtime&)>& mainLine);

}  // namespace korvan
