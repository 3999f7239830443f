#include <cstdio>
#include <vector>

#include "mover/CommandLine.h"
#include "mover/Mover.h"
#include "runtime/Run.h"

int main(int argc, char** argv, char** envp) {
  korvan::EndProcessOnFailedAllocation();
  // Asked for the usage or the version, or refused: answered before anything else is
  // touched.
  const korvan::CommandLine line = korvan::ReadCommandLine(argc, argv);
  if (line.request == korvan::CommandLineRequest::kRefused) {
    std::fputs(korvan::RefusalLine(line).c_str(), stderr);
    return korvan::kUsageExitCode;
  }
  if (line.request != korvan::CommandLineRequest::kRun) {
    std::fputs(korvan::RequestAnswer(line.request), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The configuration name is made of the words that are no options.
  std::vector<char*> words(argv, argv + (argc > 0 ? 1 : 0));
  for (const int word : line.operands) words.push_back(argv[word]);
  // The values outlive the main line: the end of a failed run still reads them. They stay
  // until the process ends, never freed: a large board's planned moves and names, freed
  // one at a time, would only hold up its exit, which hands their memory back at once.
  static korvan::MoverValues* const values = new korvan::MoverValues;
  return korvan::RunProgram(
      static_cast<int>(words.size()), words.data(), envp,
      [](korvan::Runtime& run) { korvan::RunSequence(run, *values); },
      korvan::RunOptions{line.dryRun, line.verbose});
}
