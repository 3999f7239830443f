/*
 * Checks ParseNumber, which turns the bytes of one item into a whole number of sixteen bits or
 * throws a Failure. Outcome makes text of either result, so that values and failures share one
 * column of a table, and ExpectAll runs such a table. The tables cover rounding, blanks, early
 * ends, hexadecimal and octal, type marks, range and very long input. Two tests work without a
 * table: one runs through the whole range in a loop, the other checks the place a failure names.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/items/ParseNumber.h"

namespace korvan {
namespace {

using namespace std::string_literals;

// The value ParseNumber gives, or "failure N".
std::string Outcome(std::string_view bytes) {
  // Only Failure is turned into text. Any other exception passes through and fails the test that
  // called.
  try {
    return std::to_string(ParseNumber(bytes));
  } catch (const Failure& failure) {
    return "failure " + std::to_string(failure.number);
  }
}

struct Case {
  std::string bytes;
  std::string expected;
};

// EXPECT_EQ lets the remaining cases run after a mismatch, so one run shows all the rows that
// differ.
void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Outcome(c.bytes), c.expected) << "item: " << c.bytes;
}

TEST(ParseNumber, DecimalNumbersRoundToTheNearestWholeNumber) {
  ExpectAll({
      {"46", "46"},    {"-46", "-46"},  {"+46", "46"},      {"046", "46"},     {"46.4", "46"},
      {"46.5", "46"},  {"47.5", "48"},  {"46.50001", "47"}, {"46.5000", "46"}, {"4.6E1", "46"},
      {"4.6e1", "46"}, {"4.6D1", "46"}, {"4.6d+1", "46"},   {"460E-1", "46"},  {"4.65E1", "46"},
      {".6", "1"},     {"0.5", "0"},    {"1.5", "2"},       {"2.5", "2"},      {"-2.5", "-2"},
      {"-0.5", "0"},   {"-1.5", "-2"},  {"5E-1", "0"},      {"15E-1", "2"},    {"46.", "46"},
      {"0", "0"},      {"-0", "0"},     {"0.0", "0"},
  });
}

// Blanks may stand between digits and within the exponent: "46 E 1" is 46E1, or 460, and "4.6 e -
// 1 1" is 4.6E-11, which rounds to 0.
TEST(ParseNumber, BlanksInsideADecimalNumberAreSkipped) {
  ExpectAll({
      {" \t\n46", "46"},
      {"- 4 6", "-46"},
      {"4\t6", "46"},
      {"4\r\n6", "46"},
      {"4 6 . 5", "46"},
      {"46 E 1", "460"},
      {"4.6 e - 1 1", "0"},
      {"\r46", "46"},
  });
}

TEST(ParseNumber, TheExponentLetterAloneIsExponentZero) {
  ExpectAll({{"46E", "46"}, {"46d", "46"}, {"46E+", "46"}, {"46E-", "46"}, {"46E,1", "46"}});
}

// What was read up to the stopping byte counts and the rest is ignored without a failure: "1.2.3"
// is 1.2, so 1, and "46E1E1" is 46E1, so 460. A sign after a digit also stops the reading.
TEST(ParseNumber, ReadingStopsAtTheFirstByteThatFitsNoNumber) {
  ExpectAll({
      {"46chars", "46"},
      {"46,x", "46"},
      {"1.2.3", "1"},
      {"46E1E1", "460"},
      {"46$", "46"},
      {"46-1", "46"},
      {"4+6", "4"},
      // No digit before the exponent: 0.
      {"", "0"},
      {"abc", "0"},
      {"E5", "0"},
      {".E5", "0"},
      {"-", "0"},
      {".", "0"},
      {"++46", "0"},
      {"E:\\UPLOAD", "0"},
      {"D:\\DOWNLOAD", "0"},
      {"-&H2E", "0"},
  });
}

// The sixteen bits are taken as a signed value: &HFFFF is 65535 - 65536 = -1. &H10000 needs a
// seventeenth bit and fails, but leading zeros cost nothing, however many there are. A digit
// outside the base ends the number, so "&58" is octal 5.
TEST(ParseNumber, HexadecimalAndOctalAreSixteenBitTwosComplement) {
  ExpectAll({
      {"&H2E", "46"},
      {"&h2e", "46"},
      {"&O56", "46"},
      {"&o56", "46"},
      {"&56", "46"},
      {" \t\n&H2E", "46"},
      {"&HFFFF", "-1"},
      {"&H8000", "-32768"},
      {"&H7FFF", "32767"},
      {"&O177777", "-1"},
      {"&H00000000000000001", "1"},
      {"&H10000", "failure 6"},
      {"&O200000", "failure 6"},
      {"&HFFFFF", "failure 6"},
      {"&", "0"},
      {"&H", "0"},
      {"&9", "0"},
      {"&HG", "0"},
      {"&O8", "0"},
      {"&58", "5"},
      {"&H2E.5", "46"},
      // Blanks are not skipped after "&".
      {"& H2E", "0"},
      {"&H 2E", "0"},
      {"&H2E 1", "46"},
      // A value that fits meets every type mark; one that does not stays an overflow.
      {"&HFFFF%", "-1"},
      {"&H2E&", "46"},
      {"&H10000%", "failure 6"},
  });
}

// The mark is checked before the sixteen-bit range. 40000& suits its mark, which takes up to
// 2147483647, and then fails with 6; 2147483648& already fails its mark with 13. For % and & the
// way of writing counts too: 46.0% fails although its value is whole. The marks ! and # accept a
// fraction.
TEST(ParseNumber, TypeMarksDemandAWholeNumberOfTheirRange) {
  ExpectAll({
      {"46%", "46"},
      {"46.0%", "failure 13"},
      {"46E0%", "failure 13"},
      {"46E%", "failure 13"},
      {"-32768%", "-32768"},
      {"32767%", "32767"},
      {"32768%", "failure 13"},
      {"-32769%", "failure 13"},
      {"00000000000046%", "46"},
      {"0000000000032768%", "failure 13"},
      {"46 %", "46"},
      {"46.0 %", "failure 13"},
      {"46%xyz", "46"},
      {"%", "0"},
      {"46&", "46"},
      {"46.5&", "failure 13"},
      {"40000&", "failure 6"},
      {"2147483647&", "failure 6"},
      {"-2147483648&", "failure 6"},
      {"2147483648&", "failure 13"},
      {"-2147483649&", "failure 13"},
      {"99999999999999999999999&", "failure 13"},
      {"46.5!", "46"},
      {"47.5#", "48"},
      {"1E5#", "failure 6"},
  });
}

TEST(ParseNumber, ValuesOutsideSixteenBitsOverflow) {
  ExpectAll({
      {"32767", "32767"},
      {"-32768", "-32768"},
      {"32768", "failure 6"},
      {"-32769", "failure 6"},
      {"1E5", "failure 6"},
      {"32767.5", "failure 6"},
      {"32767.4999", "32767"},
      {"-32768.5", "-32768"},
      {"-32768.5000001", "failure 6"},
      {"3.27675E4", "failure 6"},
      {"99999.5", "failure 6"},
      {"100000", "failure 6"},
      {"4294967342", "failure 6"},  // 46 above a multiple of 2^32: no wrapping
  });
}

// A single digit far behind the point can decide a tie: 46.5 followed by 30000 zeros is a tie and
// gives 46, but with a 1 after them it gives 47. Long digits and large exponents must also cancel
// out: 29997 zeros and a 1 after the point are 1E-29998, and times 1E30000 that is 100.
TEST(ParseNumber, ConversionIsExactForAnyLengthAndExponent) {
  const std::string manyZeros(30000, '0');
  ExpectAll({
      {"1E400", "failure 6"},
      {"-1E400", "failure 6"},
      {"1E-400", "0"},
      {"0E400", "0"},
      {"0E99999999999999999999999", "0"},
      {"1E99999999999999999999999", "failure 6"},
      {"1E-99999999999999999999999", "0"},
      {"1E18446744073709551617", "failure 6"},  // 2^64 + 1: no wrapping
      {"46E-18446744073709551616", "0"},
      {"0.4999999999999999999999", "0"},
      {"0.5000000000000000000001", "1"},
      {"2.5000000000000000001", "3"},
      {"2.4999999999999999999", "2"},
      {"32767.49999999999999999999", "32767"},
      {"1" + manyZeros, "failure 6"},
      {manyZeros + "46", "46"},
      {"46." + manyZeros + "1", "46"},
      {"46.5" + manyZeros + "1", "47"},
      {"46.5" + manyZeros, "46"},
      {"0." + std::string(29997, '0') + "1E30000", "100"},
      {"1" + manyZeros + "E-30000", "1"},
      {"25" + manyZeros + "E-30001", "2"},
  });
}

// ASSERT stops at the first mismatch, since a general fault would otherwise report tens of
// thousands of lines.
TEST(ParseNumber, EveryWholeNumberReadsAsItselfAndEveryHalfGoesToTheEvenOne) {
  for (int n = -32768; n <= 32767; ++n) {
    ASSERT_EQ(ParseNumber(std::to_string(n)), n);
    // n + 0.5 for n >= 0, n - 0.5 for n < 0 lies between n and the next one outward.
    const std::string half = std::to_string(n) + ".5";
    // Adding ".5" to the text moves away from zero on both sides: for n = -3 the text is "-3.5",
    // between -3 and -4.
    const int outward = n < 0 ? n - 1 : n + 1;
    // Comparing the remainder with 0 also works for negative odd numbers, whose remainder is -1.
    // For n = -3 the result is -4.
    const int even = n % 2 == 0 ? n : outward;
    if (even >= -32768 && even <= 32767) {
      ASSERT_EQ(ParseNumber(half), even) << half;
    } else {
      // Reached for n = 32767 alone, whose even neighbour is 32768. At the other end -32768 is
      // even itself, so "-32768.5" stays in range.
      ASSERT_EQ(Outcome(half), "failure 6") << half;
    }
  }
}

TEST(ParseNumber, AFailureIsAttributedToTheCaller) {
  // Passed in explicitly and taken on another line than the call, so the comparison shows that the
  // argument is what the failure keeps.
  const Site here = Site::current();
  try {
    ParseNumber("46.0%", here);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number, 13);
    EXPECT_EQ(failure.where.line(), here.line());
  }
}

}  // namespace
}  // namespace korvan
