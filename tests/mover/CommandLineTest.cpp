// korvan's command line: options are the words that begin with "-", wherever they stand
// up to a "--"; short ones may be grouped; the usage wins over everything, the version
// over the rest; the other words are the configuration name. Read as a table, then a
// few of its forms run for real on the demo board.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "korvan/Version.h"
#include "mover/CommandLine.h"
#include "tests/mover/BoardTree.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

using Request = CommandLineRequest;

// One row of the table: the words after the program name and what reading them must give. Rows
// leave out trailing fields that keep their defaults.
struct Form {
  std::vector<std::string> args;
  Request request;
  // The flags are expected even when another request wins: "-nh" asks for the usage and still sets
  // dryRun.
  bool dryRun = false;
  bool verbose = false;
  std::string name = "";     // the operands joined by one blank
  // Only the first refused option is named, so "-q" and not "-z" in the last row. A letter in a
  // group is told with its group, as "-x in -nx", and the name stays set when the usage or version
  // wins.
  std::string refused = "";  // as the refusal names it
};

// clang-format off
const Form kForms[] = {
    {{}, Request::kRun},
    {{"KORVAN.CFG", "--dry-run"}, Request::kRun, true, false, "KORVAN.CFG"},
    {{"--dry-run", "KORVAN.CFG"}, Request::kRun, true, false, "KORVAN.CFG"},
    {{"MY", "-v", "CFG"}, Request::kRun, false, true, "MY CFG"},
    {{"-nv"}, Request::kRun, true, true},
    {{"-vn", "MY.CFG"}, Request::kRun, true, true, "MY.CFG"},
    {{"-n", "--verbose", "-n"}, Request::kRun, true, true},
    {{""}, Request::kRun, false, false, ""},
    {{"--", "-X.CFG"}, Request::kRun, false, false, "-X.CFG"},
    {{"-v", "--", "--help", "-n"}, Request::kRun, false, true, "--help -n"},
    {{"A", "--", "--", "B"}, Request::kRun, false, false, "A -- B"},
    {{"--", "/?"}, Request::kRun, false, false, "/?"},
    {{"--help"}, Request::kUsage},
    {{"--help", "--version"}, Request::kUsage},
    {{"--version", "--help"}, Request::kUsage},
    {{"KORVAN.CFG", "-n", "-h"}, Request::kUsage, true, false, "KORVAN.CFG"},
    {{"-nh"}, Request::kUsage, true},
    {{"-hV"}, Request::kUsage},
    {{"-n", "/?"}, Request::kUsage, true},
    {{"--bogus", "--help"}, Request::kUsage, false, false, "", "--bogus"},
    {{"--version"}, Request::kVersion},
    {{"--version", "-n", "CFG"}, Request::kVersion, true, false, "CFG"},
    {{"-nV"}, Request::kVersion, true},
    {{"--bogus", "-V"}, Request::kVersion, false, false, "", "--bogus"},
    {{"-x"}, Request::kRefused, false, false, "", "-x"},
    {{"-N"}, Request::kRefused, false, false, "", "-N"},
    {{"-nx"}, Request::kRefused, true, false, "", "-x in -nx"},
    {{"-"}, Request::kRefused, false, false, "", "-"},
    {{"--Help"}, Request::kRefused, false, false, "", "--Help"},
    {{"--dry"}, Request::kRefused, false, false, "", "--dry"},
    {{"--dry-run=yes"}, Request::kRefused, false, false, "", "--dry-run=yes"},
    {{"CFG", "-n", "-q", "-z"}, Request::kRefused, true, false, "CFG", "-q"},
};
// clang-format on

TEST(CommandLineForms, AreReadAsTheTableSays) {
  for (const Form& form : kForms) {
    // The pointers lead into the strings of kForms, which outlive the loop, so they stay valid
    // while line.operands is resolved below.
    std::vector<const char*> argv{"korvan"};
    std::string shown;
    for (const std::string& arg : form.args) {
      argv.push_back(arg.c_str());
      shown += " [" + arg + "]";
    }
    const CommandLine line = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
    std::string name;
    // Operands are indexes into argv, where 0 is the program. For "MY", "-v", "CFG" they must be 1
    // and 3, which join to "MY CFG". An empty operand and no operand both give an empty name here.
    for (std::size_t i = 0; i < line.operands.size(); ++i) {
      name += (i > 0 ? " " : "") + std::string(argv[line.operands[i]]);
    }
    EXPECT_EQ(line.request, form.request) << shown;
    EXPECT_EQ(line.dryRun, form.dryRun) << shown;
    EXPECT_EQ(line.verbose, form.verbose) << shown;
    EXPECT_EQ(name, form.name) << shown;
    EXPECT_EQ(line.refused, form.refused) << shown;
  }
}

// The forms run for real on the demo board, whose uploads a run would file: none of them
// touches a file, and each answers as its request says.
TEST(CommandLineForms, RunForRealOnTheDemoBoardTouchNothing) {
  // The runs work on a copy, so a form that did write would spoil the scratch directory and not
  // the source tree.
  TempDir scratch;
  fs::copy(fs::path(KORVAN_TEST_SOURCE_DIR) / "examples/demo", scratch.path(),
           fs::copy_options::recursive);
  RunOptions options;
  options.workingDirectory = scratch / "bbs";
  // These paths are relative to the working directory bbs/, which keeps both drives inside the
  // scratch copy.
  options.environment = {{"KORVAN_DRIVE_D", "../drive-d"}, {"KORVAN_DRIVE_E", "../drive-e"}};
  // Taken before the first run, so the two reference runs below are covered by the final
  // comparison as well.
  const std::map<std::string, std::string> before = Snapshot(scratch.path());
  const RunResult plan = RunProgram(BuiltProgram("korvan"), {"--dry-run"}, options);
  // The plan must hold at least one move; on a board with nothing to file, leaving the files alone
  // would prove nothing.
  ASSERT_NE(plan.output.find("MOVE E:\\UPLOAD\\"), std::string::npos) << plan.output;
  const RunResult verbosePlan =
      RunProgram(BuiltProgram("korvan"), {"--dry-run", "--verbose"}, options);
  const std::string usage = RequestAnswer(Request::kUsage);
  const std::string version =
      "korvan " + std::string(kVersion) + "\n" + std::string(kVersionNotice);
  struct Row {
    std::vector<std::string> args;
    int exitCode;
    std::string output;
    std::string errors;
  };
  // The dry-run rows are held against the reference runs, not against fixed text, so they show
  // that the spellings mean the same. In the row with "-x" and "-h" the usage wins over the
  // unknown option: exit code 0 and nothing on standard error.
  const Row rows[] = {
      {{"KORVAN.CFG", "--dry-run"}, plan.exitCode, plan.output, plan.errors},
      {{"-nv"}, verbosePlan.exitCode, verbosePlan.output, verbosePlan.errors},
      {{"KORVAN.CFG", "-vn"}, verbosePlan.exitCode, verbosePlan.output, verbosePlan.errors},
      {{"--help", "--version"}, 0, usage, ""},
      {{"KORVAN.CFG", "-x", "-h"}, 0, usage, ""},
      {{"KORVAN.CFG", "--version"}, 0, version, ""},
      {{"KORVAN.CFG", "-nx"},
       64,
       "",
       "korvan: unknown option -x in -nx (korvan --help lists the options)\n"},
  };
  for (const Row& row : rows) {
    const RunResult result = RunProgram(BuiltProgram("korvan"), row.args, options);
    // Only the first and last words label a failure, so a row needs at least one word; "-nv" alone
    // is shown as "-nv -nv".
    const std::string shown = row.args.front() + " " + row.args.back();
    EXPECT_EQ(result.exitCode, row.exitCode) << shown;
    EXPECT_EQ(result.output, row.output) << shown;
    EXPECT_EQ(result.errors, row.errors) << shown;
  }
  // Snapshots hold modification times, so a file rewritten with the same bytes would fail this
  // too.
  EXPECT_EQ(Snapshot(scratch.path()), before) << "nothing is written, removed or made";
}

}  // namespace
}  // namespace korvan::test
