#pragma once
// The command interpreter: one command line at a time, batch files line by line. It
// knows MOVE, REM, ECHO and EXIT; anything else is "Bad command or file name". Words
// are separated by blanks or tabs; "<", ">", "|" and "%" are ordinary bytes.

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "command/MoveCommand.h"
#include "command/ParallelMoves.h"
#include "host/files/FileSystem.h"
#include "host/move/MoveSession.h"

namespace korvan::command {

class Interpreter {
 public:
  // threads: how many moves of a batch file may be made at once (ParallelMoves); 1 runs
  // every line alone.
  // errors: where a move not made is told with its reason besides the output.
  Interpreter(host::FileSystem& files, std::ostream& out, int threads = 1,
              host::ErrorOutput errors = host::ErrorOutput());

  // Carries out one command line (a batch file's name runs the batch).
  void RunLine(std::string_view line);
  // Reads command lines until EXIT or the end of the input; prompt before each one.
  void RunInteractive(std::istream& in, bool prompt);

  // 0 when every command succeeded, 1 otherwise.
  int exitCode() const { return failed_ ? 1 : 0; }

 private:
  // The batch file a command word names: WORD.BAT, or WORD when it ends in .BAT.
  std::optional<std::string> BatchNamed(std::string_view word);
  // Carries out one command line; RunLine does so and, outside a batch, then lets the
  // moves wait again for the directories that others held.
  void RunCommand(std::string_view line);
  // Runs a batch file. A line that names another batch file passes control to it: the
  // rest of the first is not run.
  void RunBatch(std::string dosPath);
  enum class BatchEnd { kDone, kCannotOpen, kReadError };
  // Reads a batch file line by line, carrying out each line as it is read, until its
  // end, EXIT or a line that passes control to another batch file. It is opened as a
  // reader in compatibility mode, so a batch file another program still has open for
  // writing (another korvan run building its TEMP.BAT) is refused rather than run
  // half-written. A line too long to be a command is refused.
  BatchEnd RunBatchFile(const std::string& dosPath);
  std::string Prompt() const;

  host::FileSystem& files_;
  host::MoveSession moves_;
  std::ostream& out_;
  MoveReports reports_;
  // EXIT was carried out, or a batch file could not be read to its end.
  bool exitRequested_ = false;
  std::optional<std::string> chainedBatch_;  // a batch line named this batch file
  bool inBatch_ = false;
  bool failed_ = false;
  std::unique_ptr<ParallelMoves> parallel_;  // with more than one thread
};

}  // namespace korvan::command
