// The failure report end to end, with standard output redirected: the report line, the
// step it names, the exit status, and no key wait.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/Expected.h"
#include "tests/support/Process.h"

namespace korvan {
namespace {

using test::kBanner;

// The address is matched by shape alone, four capital hex digits on each side of the colon, so a
// changed address does not break the tests.
const std::string kAddress = " at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

test::RunResult Raise(const std::string& scenario) {
  return test::RunProgram(test::BuildDir() / "tests" / "korvan-raise", {scenario});
}

TEST(FailureEnd, TheReportNamesTheStepOfTheFailingStatement) {
  struct Case {
    const char* scenario;
    int exitCode;
    std::string report;  // a pattern for what follows the banner and the empty line
  };
  // In the first five cases the exit status is the failure's number. "subroutine" fails inside the
  // called step and names 20000, while "returned" makes the same failing call after going back and
  // names the caller's 10100.
  const Case cases[] = {
      {"locate", 5, "\r\nIllegal function call in line 10000 of module KORVAN  " + kAddress},
      {"subroutine", 5, "\r\nIllegal function call in line 20000 of module KORVAN  " + kAddress},
      {"returned", 5, "\r\nIllegal function call in line 10100 of module KORVAN  " + kAddress},
      {"join", 5, "\r\nIllegal function call in line No line number in module KORVAN  " + kAddress},
      {"unprintable", 200, "\r\nUnprintable error in line 10000 of module KORVAN  " + kAddress},
      {"fatal", 1, "\r\nDOS memory-arena error\r\n"},
  };
  for (const Case& c : cases) {
    const test::RunResult result = Raise(c.scenario);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.scenario;
    const std::string head = kBanner + "\r\n\r\n";
    // This must be an ASSERT: it proves the output is at least as long as head, and the substr
    // below would throw on a shorter one.
    ASSERT_EQ(result.output.substr(0, head.size()), head) << c.scenario;
    const std::string rest = result.output.substr(head.size());
    // regex_match has to consume all of rest, so extra text before or after the report fails the
    // case as well.
    EXPECT_TRUE(std::regex_match(rest, std::regex(c.report))) << c.scenario << ": " << rest;
    EXPECT_EQ(rest.find("Hit any key"), std::string::npos) << "no key wait when redirected";
  }
}

TEST(FailureEnd, AFailureDuringTheEndSequenceIsReportedToo) {
  const test::RunResult result = Raise("during-end");
  EXPECT_EQ(result.exitCode, 61);
  // Both reports must stand one after the other at the end of the output. The exit status is that
  // of the second failure, 61, not the 5 of the first.
  EXPECT_TRUE(std::regex_search(
      result.output,
      std::regex("Illegal function call in line 10000 of module KORVAN  " + kAddress +
                 "\r\nDisk full in line 10000 of module KORVAN  " + kAddress + "$")))
      << result.output;
}

}  // namespace
}  // namespace korvan
