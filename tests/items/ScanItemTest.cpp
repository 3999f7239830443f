/*
 * Checks ScanItem, which cuts one item out of a byte source without converting it. Each table row
 * gives the collected bytes and also what stays unread, because a separator taken too early or
 * left behind would spoil the next item. ExpectScans gives every row its own ByteString, which in
 * turn reports a byte given back without having just been read. Texts and numbers differ in how
 * they treat spaces, line feeds and quotes, so many rows name the kind. The last two tests cover
 * the failures 62 and 5.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/items/ScanItem.h"
#include "tests/items/ByteString.h"

namespace korvan {
namespace {

using namespace std::string_literals;
using test::ByteString;
using test::FailureOf;

constexpr ItemKind kText = ItemKind::kText;
constexpr ItemKind kNumber = ItemKind::kNumber;

struct ScanCase {
  std::string what;
  ItemKind kind;
  std::string input;
  std::string item;  // the collected bytes
  std::string rest;  // what the next item begins with
};

// Rest() is compared after the scan because scanning moves the source on; the two checks of a row
// belong together in this order.
void ExpectScans(const std::vector<ScanCase>& cases) {
  for (const ScanCase& c : cases) {
    ByteString source(c.input);
    EXPECT_EQ(ScanItem(source, c.kind), c.item) << c.what;
    EXPECT_EQ(source.Rest(), c.rest) << c.what;
  }
}

// An item's end takes one separator with it, and CR LF counts as one. In "A\r\rB" the byte after
// the first CR is no LF, so it stays for the next item, which would then be empty.
TEST(ScanItem, LineEndsAndCommasSeparateItems) {
  ExpectScans({
      {"CR LF ends an item together", kText, "FMS.DIR\r\nE:\\UPLOAD", "FMS.DIR", "E:\\UPLOAD"},
      {"a lone CR ends an item", kText, "A\rB", "A", "B"},
      {"CR at the end of the data", kText, "A\r", "A", ""},
      {"CR CR: the second begins the next item", kText, "A\r\rB", "A", "\rB"},
      {"a comma ends an item", kText, "A,B", "A", "B"},
      {"a comma before CR LF leaves them", kText, "A,\r\nB", "A", "\r\nB"},
      {"an item can be empty", kText, ",B", "", "B"},
      {"CR LF right away is an empty item", kText, "\r\nB", "", "B"},
      {"the last item ends with the data", kText, "D:\\DOWNLOAD", "D:\\DOWNLOAD", ""},
      {"a number ends at a comma", kNumber, "46,x", "46", "x"},
      {"a number ends at CR LF", kNumber, "46\r\n47", "46", "47"},
  });
}

// A space ends a number but not a text. The spaces after a number are used up, and so is one
// separator behind them: "46   ,x" leaves "x". If another byte follows, as in "46 chars", it stays
// unread.
TEST(ScanItem, OnlySpacesAreSkippedFirst) {
  ExpectScans({
      {"spaces before a text", kText, "   A B  ,x", "A B  ", "x"},
      {"a tab is collected", kText, "\tA", "\tA", ""},
      {"tabs inside and after are kept", kText, "A\tB\t", "A\tB\t", ""},
      {"spaces before a number", kNumber, "  -46", "-46", ""},
      {"a space ends a number; the rest of the line waits", kNumber, "46 chars\r\n", "46",
       "chars\r\n"},
      {"spaces after a number, then its comma", kNumber, "46   ,x", "46", "x"},
      {"spaces after a number, then its CR LF", kNumber, "46  \r\nx", "46", "x"},
      {"spaces after a number, then a lone CR", kNumber, "46 \rx", "46", "x"},
      {"spaces after a number, then the end", kNumber, "46  ", "46", ""},
  });
}

TEST(ScanItem, LineFeedsAloneSeparateNothing) {
  // The suffix s keeps the bytes after a NUL, where a plain literal would end the string. "\0006"
  // is a NUL and then the digit 6, since an octal escape takes at most three digits.
  ExpectScans({
      {"LFs are dropped from a text", kText, "FMS.DIR\nE:\\UPLOAD\n", "FMS.DIRE:\\UPLOAD", ""},
      {"a LF first is dropped too", kText, "\nA", "A", ""},
      {"LFs stay in a number", kNumber, "4\n6\n", "4\n6\n", ""},
      {"a CR right after a LF is dropped", kText, "A\n\rB", "AB", ""},
      {"a CR right after LFs in a number", kNumber, "4\n\n\r6", "4\n\n6", ""},
      {"only the first CR after LFs is dropped", kText, "A\n\r\rB", "A", "B"},
      {"a CR after a LF and other bytes ends the item", kText, "A\nB\rC", "AB", "C"},
      {"NUL between LF and CR changes nothing", kText, "A\n\0\rB"s, "AB", ""},
      {"NUL is dropped", kText, "A\0B\0"s, "AB", ""},
      {"NUL is dropped from a number", kNumber, "4\0006"s, "46", ""},
  });
}

// The opening quote stays in the collected bytes and the closing one does not, so the caller can
// still tell a quoted text from a plain one. Only a quote that comes first after the spaces opens
// such a text; behind a tab it is an ordinary byte, and the next comma ends the item. After the
// closing quote, spaces and one separator are used up.
TEST(ScanItem, AQuotedTextRunsToItsClosingQuote) {
  ExpectScans({
      {"commas and line ends inside", kText, "\"a,b\r\nc\" ,next", "\"a,b\r\nc", "next"},
      {"blanks inside are kept", kText, "  \" E:\\UPLOAD \",x", "\" E:\\UPLOAD ", "x"},
      {"a byte after the quote begins the next item", kText, "\"abc\"xyz", "\"abc", "xyz"},
      {"spaces then CR LF after the quote", kText, "\"abc\"  \r\nxyz", "\"abc", "xyz"},
      {"a lone CR after the quote", kText, "\"abc\"\rxyz", "\"abc", "xyz"},
      {"a tab after the quote is the next item's", kText, "\"abc\"\txyz", "\"abc", "\txyz"},
      {"no closing quote: the data's end ends it", kText, "\"ab\0c"s, "\"abc", ""},
      {"a quote later in a text is an ordinary byte", kText, "a\"b,c\",d", "a\"b", "c\",d"},
      {"a tab before the quote: not quoted", kText, "\t\"a,b\"", "\t\"a", "b\""},
      {"a number knows no quotes", kNumber, "\"4,6\"", "\"4", "6\""},
  });
}

TEST(ScanItem, NoItemBeforeTheEndOfTheDataIs62) {
  for (const ItemKind kind : {kText, kNumber}) {
    // Skipped spaces don't count as an item, so a source of spaces alone ends like an empty one,
    // for both kinds.
    for (const std::string input : {"", "   "}) {
      ByteString source(input);
      EXPECT_EQ(FailureOf([&] { ScanItem(source, kind); }), 62) << "[" << input << "]";
    }
  }
  ByteString quoteOnly("\"");
  EXPECT_EQ(ScanItem(quoteOnly, kText), "\"") << "a lone opening quote is an (empty) item";
}

TEST(ScanItem, AnItemHoldsAtMost32766Bytes) {
  for (const ItemKind kind : {kText, kNumber}) {
    // The digit 7 suits both kinds. The comma behind the longest item must be read to end it but
    // does not count towards the length.
    ByteString longest(std::string(kMaxItemLength, '7') + ",");
    EXPECT_EQ(ScanItem(longest, kind).size(), kMaxItemLength);
    ByteString tooLong(std::string(kMaxItemLength + 1, '7'));
    EXPECT_EQ(FailureOf([&] { ScanItem(tooLong, kind); }), 5);
  }
  // Dropped bytes do not count.
  ByteString withLineFeeds(std::string(kMaxItemLength, 'a') + "\n\0\n"s);
  EXPECT_EQ(ScanItem(withLineFeeds, kText).size(), kMaxItemLength);
  // The opening quote is among the collected bytes.
  ByteString quoted("\"" + std::string(kMaxItemLength, 'a') + "\"");
  // With the quote in front, 32766 letters make 32767 bytes, one too many; a quoted text can hold
  // 32765.
  EXPECT_EQ(FailureOf([&] { ScanItem(quoted, kText); }), 5);
}

}  // namespace
}  // namespace korvan
