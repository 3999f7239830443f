// How the interpreter cuts a batch file into lines and a line into words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/BatchText.h"

namespace korvan::command {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

TEST(BatchLinesTest, FollowTheDosTextConventions) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  // The 1Ah row is split into two literals because the E and C of ECHO would otherwise be read as
  // more hex digits. The NUL row needs the s suffix to keep the bytes after the NUL.
  const Case cases[] = {
      {"CR LF ends a line", "ECHO a\r\nECHO b\r\n", {"ECHO a", "ECHO b"}},
      {"a lone CR ends a line", "ECHO a\rECHO b", {"ECHO a", "ECHO b"}},
      {"a line feed alone does not", "ECHO a\nECHO b\r\n", {"ECHO a\nECHO b"}},
      {"1Ah ends the data",
       "ECHO a\r\n\x1a"
       "ECHO b\r\n",
       {"ECHO a"}},
      {"NUL is dropped", "EC\0HO a\r\n"s, {"ECHO a"}},
      {"leading blanks and @ are dropped", "  @ECHO a\r\n@  ECHO b\r\n", {"ECHO a", "ECHO b"}},
      {"empty lines stay lines", "\r\n\r\nREM\r\n", {"", "", "REM"}},
      {"a last line without CR", "MOVE A B", {"MOVE A B"}},
      {"nothing at all", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(BatchLines(c.bytes), c.lines) << c.what;
}

// A run of blanks or tabs counts as one separator, and blanks at either end make no empty word, so
// a blank line gives no words at all. The characters >, | and % do not separate words here;
// "a>b|c%d" stays whole.
TEST(SplitWordsTest, BlanksAndTabsSeparateWords) {
  EXPECT_EQ(SplitWords("MOVE E:\\UPLOAD\\FOO.ZIP          D:\\DOWNLOAD\\ABC"),
            (Lines{"MOVE", "E:\\UPLOAD\\FOO.ZIP", "D:\\DOWNLOAD\\ABC"}));
  EXPECT_EQ(SplitWords("\tECHO  a>b|c%d \t"), (Lines{"ECHO", "a>b|c%d"}));
  EXPECT_EQ(SplitWords("   "), Lines{});
}

}  // namespace
}  // namespace korvan::command
