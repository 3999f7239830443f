#pragma once
// The command interpreter: one command line at a time, batch files line by line. It
// knows MOVE, REM, ECHO and EXIT; anything else is "Bad command or file name". Words
// are separated by blanks or tabs; "<", ">", "|" and "%" are ordinary bytes.

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/FileSystem.h"

namespace korvan::command {

class Interpreter {
 public:
  Interpreter(host::FileSystem& files, std::ostream& out) : files_(files), out_(out) {}

  // Carries out one command line (a batch file's name runs the batch).
  void RunLine(std::string_view line);
  // Reads command lines until EXIT or the end of the input; prompt before each one.
  void RunInteractive(std::istream& in, bool prompt);

  bool exitRequested() const { return exitRequested_; }
  // 0 when every command succeeded, 1 otherwise.
  int exitCode() const { return failed_ ? 1 : 0; }

 private:
  // The batch file a command word names: WORD.BAT, or WORD when it ends in .BAT.
  std::optional<std::string> BatchNamed(std::string_view word);
  // Runs a batch file. A line that names another batch file passes control to it: the
  // rest of the first is not run.
  void RunBatch(std::string dosPath);
  // Reads a batch file's lines; false when it cannot be read.
  bool ReadBatch(const std::string& dosPath, std::vector<std::string>& lines);
  std::string Prompt() const;

  host::FileSystem& files_;
  std::ostream& out_;
  bool exitRequested_ = false;
  std::optional<std::string> chainedBatch_;  // a batch line named this batch file
  bool inBatch_ = false;
  bool failed_ = false;
};

}  // namespace korvan::command
