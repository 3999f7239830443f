#pragma once
// Runs a built program as a process, detached from any terminal (a new session),
// with standard input from /dev/null and standard output captured.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvan::test {

struct RunResult {
  int exitCode = -1;
  std::string output;  // standard output, byte for byte
  std::string errors;  // standard error
};

struct RunOptions {
  std::filesystem::path workingDirectory;          // empty: the test's own
  std::map<std::string, std::string> environment;  // added to a clean environment
  std::string input;                               // standard input
};

// The build directory, and a program built into it.
std::filesystem::path BuildDir();
std::filesystem::path BuiltProgram(const std::string& name);

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

}  // namespace korvan::test
