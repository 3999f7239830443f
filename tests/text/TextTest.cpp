/*
 * Checks the runtime's text functions byte for byte: cuts, joins, comparison, upper case, number
 * text, command tails and assignment. Calls that must fail run as lambdas inside FailureOf, which
 * yields the error number and, where asked, whether the failure carries a step label. Cuts are
 * expected to fail with a label, joins without one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/text/Text.h"
#include "tests/support/Expected.h"

namespace korvan {
namespace {

using test::FailureOf;

using namespace std::string_literals;

TEST(TextCuts, LeftRightAndMidFollowTheEdgeRules) {
  struct Case {
    const char* what;
    Text result;
    Text expected;
  };
  const Text forty(40, 'x');
  // Byte 34 is the digit 1, so a start one too low would bring in an a and one too high would lose
  // the 1. From there 40 - 33 = 7 bytes remain, fewer than the 46 asked for.
  const Text fortyMarked = Text(33, 'a') + "1234567";
  const Case cases[] = {
      {"left 13 of 5 bytes is all of it", LeftText("FOO.Z", 13), "FOO.Z"},
      {"left 0 is empty", LeftText("FOO", 0), ""},
      {"left keeps the first n", LeftText("FOO.ZIP      X", 13), "FOO.ZIP      "},
      {"right 3 of 2 bytes is all of it", RightText("AB", 3), "AB"},
      {"right 1 of empty is empty", RightText("", 1), ""},
      {"right keeps the last n", RightText("FOO.ZIP  ABC", 3), "ABC"},
      {"mid 34,46 of 40 bytes is the last 7", MidText(fortyMarked, 34, 46), "1234567"},
      {"mid 34,46 of 33 bytes is empty", MidText(Text(33, 'a'), 34, 46), ""},
      {"mid with count 0 is empty", MidText(forty, 34, 0), ""},
      {"mid from 1 takes from the start", MidText("abcdef", 1, 2), "ab"},
      {"mid at the last byte", MidText("abcdef", 6, 9), "f"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(TextCuts, NegativeCountsAndStartsBelowOneFailWithFive) {
  EXPECT_EQ(FailureOf([] { LeftText("abc", -1); }), 5);
  EXPECT_EQ(FailureOf([] { RightText("abc", -1); }), 5);
  EXPECT_EQ(FailureOf([] { MidText("abc", 1, -1); }), 5);
  EXPECT_EQ(FailureOf([] { MidText("abc", 0, 1); }), 5);
  // A negative count fails even when the start lies beyond the end of the text.
  EXPECT_EQ(FailureOf([] { MidText(Text(10, 'a'), 34, -1); }), 5);
  // Starts as the opposite of what is expected, so a flag left untouched fails the check.
  bool labelled = false;
  FailureOf([] { MidText("abc", 34, -1); }, &labelled);
  EXPECT_TRUE(labelled) << "a cut belongs to the step that makes it";
}

TEST(TextJoin, JoinsUpTo32767BytesAndFailsUnlabelledBeyond) {
  EXPECT_EQ(JoinText("MOVE ", "E:\\UPLOAD"), "MOVE E:\\UPLOAD");
  // 32000 + 767 is exactly 32767, the longest text allowed; the call below with 768 is one byte
  // over.
  EXPECT_EQ(JoinText(Text(32000, 'a'), Text(767, 'b')).size(), 32767u);
  bool labelled = true;
  EXPECT_EQ(FailureOf([] { JoinText(Text(32000, 'a'), Text(768, 'b')); }, &labelled), 5);
  EXPECT_FALSE(labelled) << "joining is shared by all statements and has no step label";
}

TEST(TextJoin, ManyPartsJoinInOrderUnderTheSameLimit) {
  EXPECT_EQ(JoinTexts({"MOVE ", "E:\\UPLOAD", "\\", "FOO.ZIP"}), "MOVE E:\\UPLOAD\\FOO.ZIP");
  EXPECT_EQ(JoinTexts({}), "");
  EXPECT_EQ(JoinTexts({Text(32000, 'a'), Text(700, 'b'), Text(67, 'c')}).size(), 32767u);
  bool labelled = true;
  EXPECT_EQ(FailureOf(
                [] {
                  // 32000 + 700 + 68 = 32768: no single part is too long, only the sum.
                  JoinTexts({Text(32000, 'a'), Text(700, 'b'), Text(68, 'c')});
                },
                &labelled),
            5);
  EXPECT_FALSE(labelled);
}

// A join into a text that keeps its storage gives what a fresh join gives, for parts of
// every short length (copied in place) and longer ones, and for a part that is the text
// itself.
TEST(TextJoin, AJoinIntoAKeptTextGivesEveryPartWhole) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>('A' + i % 26 + (i / 26) * 6);
  Text kept;
  for (std::size_t first = 0; first <= 20; ++first) {
    for (std::size_t second = 0; second <= 20; second += 3) {
      const std::string_view a = std::string_view(bytes).substr(0, first);
      const std::string_view b = std::string_view(bytes).substr(40 - second);
      // kept is reused in every round, and its length falls as well as grows: from 2 * first + 19
      // bytes at the end of one outer round to 16 fewer at the start of the next. Bytes left over
      // from a longer result would show.
      JoinTextsInto(kept, {a, "\\", b, "", a});
      EXPECT_EQ(kept, std::string(a) + "\\" + std::string(b) + std::string(a))
          << first << " and " << second;
    }
  }
  // The text is its own middle part here, so putting a byte in front must not spoil what is still
  // to be copied.
  JoinTextsInto(kept, {"<", kept, ">"});
  EXPECT_EQ(kept.front(), '<');
  EXPECT_EQ(kept.back(), '>');
}

TEST(TextCompare, EqualOnlyWithTheSameLengthAndBytes) {
  EXPECT_EQ(CompareText("", ""), 0);
  EXPECT_EQ(CompareText(".", "."), 0);
  EXPECT_NE(CompareText("A", "a"), 0);
  EXPECT_NE(CompareText("FOO", "FOO "), 0);
  EXPECT_LT(CompareText("FOO", "FOO "), 0) << "the shorter prefix is less";
  // As signed chars, 0x80 would be -128 and sort below 0x7f.
  EXPECT_GT(CompareText("\x80", "\x7f"), 0) << "bytes compare as unsigned values";
  // The s suffix keeps the zero byte and what follows it, so the next pair differs only beyond the
  // zero.
  EXPECT_EQ(CompareText("a\0b"s, "a\0b"s), 0);
  EXPECT_NE(CompareText("a\0b"s, "a\0c"s), 0);
}

TEST(TextUpper, OnlyLettersAToZChange) {
  EXPECT_EQ(UpperText("temp.bat"), "TEMP.BAT");
  // The backquote and { are the neighbours of a and z, so a range one too wide shows here; bytes
  // from 0x80 up stay as they are.
  EXPECT_EQ(UpperText("e:\\upload 09{}`~\x80\xe4\xff"), "E:\\UPLOAD 09{}`~\x80\xe4\xff");
}

TEST(TextInteger, SignPositionAndDigits) {
  EXPECT_EQ(IntegerText(46), " 46");
  EXPECT_EQ(IntegerText(0), " 0");
  EXPECT_EQ(IntegerText(-5), "-5");
  EXPECT_EQ(IntegerText(32767), " 32767");
  EXPECT_EQ(IntegerText(-32768), "-32768");
}

TEST(TextCommandLine, TailIsTrimmedOnTheLeftAndUpperCased) {
  // Only the leading blanks go; the two behind the name stay.
  EXPECT_EQ(CommandLineText("  my.cfg  "), "MY.CFG  ");
  EXPECT_EQ(CommandLineText("   "), "");
  EXPECT_EQ(CommandLineText(""), "");
  EXPECT_EQ(CommandLineText("\tcfg"), "\tCFG") << "a tab is not skipped";
  EXPECT_EQ(CommandLineText("two words"), "TWO WORDS");
  EXPECT_EQ(CommandLineText("a.cfg\rrest"), "A.CFG") << "a CR ends the tail";
}

TEST(TextAssign, CopiesTheSource) {
  Text source = "FMS.DIR";
  Text dest;
  AssignText(dest, source);
  // Changing the source after the copy shows whether dest still shares its bytes.
  source[0] = 'X';
  EXPECT_EQ(dest, "FMS.DIR");
}

}  // namespace
}  // namespace korvan
