#pragma once
// The run-time services of one run, made once and handed to the mover.

#include <functional>
#include <string_view>

#include "host/Host.h"
#include "runtime/channels/ChannelTable.h"
#include "runtime/channels/HostDriveQuery.h"
#include "runtime/console/Console.h"
#include "runtime/failure/StepLabels.h"
#include "runtime/files/FileServices.h"
#include "runtime/notes/Notes.h"
#include "runtime/process/Process.h"

namespace korvan {

// How the command line asked the run to go.
struct RunOptions {
  // Tell what the run would do, touching nothing: no screen, no key wait, no child.
  bool dryRun = false;
  // Tell each upload that was filed, too.
  bool verbose = false;
};

struct Runtime {
  explicit Runtime(host::Host& host, RunOptions options = {});

  // One line to the screen, or to the output channel selected for this statement.
  void PrintLine(std::string_view text, Site where = Site::current());

  // Deletes every normal file the name matches (see DeleteFiles).
  void DeleteFiles(std::string_view name, Site where = Site::current());
  // The command tail: the words of the command line after the options.
  std::string CommandTail() const { return host_.environment.CommandTail(); }

 private:
  host::Host& host_;

 public:
  RunOptions options;
  StepLabels steps;
  Console console;
  HostDriveQuery drives;
  FileServices files;
  Notes notes;
  ChannelTable channels;
  Process process;
  // What the bytes of the file at a failure's hand tell of its cause ("KORVAN.CFG ends
  // its lines with LF alone; ..."), or nothing: the program's own knowledge of its files.
  std::function<std::string(std::string_view dosPath)> failureCause;
  // What a failure that meets no file is about while the program does a thing it can name
  // ("item 4 of KORVAN.CFG, \"99999\""), or nothing: told in the failure's note.
  std::string failureSubject;
};

}  // namespace korvan
