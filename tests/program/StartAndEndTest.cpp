// korvan run as a process with standard output redirected: the exact bytes and the
// exit codes of the start-up roads.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Process.h"

namespace korvan {
namespace {

const std::string kBanner =
    "KORVAN V.05        Moves waiting uploads into their file areas         4 JUN 95";

TEST(Start, TheBannerIs79CharactersAndSaysTheVersionAndDate) {
  ASSERT_EQ(kBanner.size(), 79u);
  EXPECT_EQ(kBanner.substr(0, 11), "KORVAN V.05");
  EXPECT_EQ(kBanner.substr(71), "4 JUN 95");
}

TEST(Start, RedirectedOutputIsTheBannerAndAnEmptyLine) {
  const test::RunResult result = test::RunProgram(test::BuiltProgram("korvan"), {});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, kBanner + "\r\n\r\n");
}

TEST(Start, TheSystemVersionDecidesTheStartUpRoad) {
  struct Case {
    const char* version;
    int exitCode;
    std::string output;
  };
  const Case cases[] = {
      {"1.25", 1, ""},
      {"2.00", 1, "\r\nRequires DOS 2.10 or later\r\n"},
      {"2.09", 1, "\r\nRequires DOS 2.10 or later\r\n"},
      {"2.10", 0, kBanner + "\r\n\r\n"},
      {"3.30", 0, kBanner + "\r\n\r\n"},
      {"not a version", 0, kBanner + "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    test::RunOptions options;
    options.environment["KORVAN_DOS_VERSION"] = c.version;
    const test::RunResult result = test::RunProgram(test::BuiltProgram("korvan"), {}, options);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.version;
    EXPECT_EQ(result.output, c.output) << c.version;
  }
}

}  // namespace
}  // namespace korvan
