/*
 * Checks ReadTextItem and ReadIntegerItem on whole runs of items, where the bytes one item leaves
 * behind decide what the next one gets. Most tests pass bytes and a string of kinds to ReadItems,
 * which reads from one shared ByteString and returns values and a final failure as one list of
 * texts. A table row can then be compared with a single EXPECT_EQ. The last test calls
 * ReadIntegerItem directly, because it looks at the place stored in the failure, which ReadItems
 * drops.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/items/ItemInput.h"
#include "tests/items/ByteString.h"

namespace korvan {
namespace {

using namespace std::string_literals;
using test::ByteString;

// Reads one item per letter of kinds ("T" text, "I" integer) as one statement would; the
// texts, the integers in decimal, and "failure N" for the failure that ends it.
std::vector<std::string> ReadItems(ByteString& source, std::string_view kinds) {
  // Declared outside the try, so the items read before a failure are still returned with the
  // failure after them: "A,B,1E9" as "TTI" gives A, B, "failure 6".
  std::vector<std::string> values;
  try {
    // The source keeps its position between rounds, so each item starts where the one before it
    // stopped. A throw leaves the loop, and the kinds after it are not tried.
    for (const char kind : kinds) {
      values.push_back(kind == 'T' ? ReadTextItem(source)
                                   : std::to_string(ReadIntegerItem(source)));
    }
  } catch (const Failure& failure) {
    values.push_back("failure " + std::to_string(failure.number));
  }
  return values;
}

// For tests that don't need the unread bytes: the source lives only for this call. Use the other
// overload when Rest() is to be checked afterwards.
std::vector<std::string> ReadItems(std::string bytes, std::string_view kinds) {
  ByteString source(std::move(bytes));
  return ReadItems(source, kinds);
}

using Values = std::vector<std::string>;
// The last value is the integer 46 in decimal, so &H2E (2 * 16 + 14) and 4.6E1 must compare equal
// to it as well.
const Values kSettings = {"FMS.DIR", "E:\\UPLOAD", "D:\\DOWNLOAD", "46"};

TEST(ItemInput, TheSettingsReadAlikeHoweverTheyAreWritten) {
  const std::string files[] = {
      "FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n",
      "FMS.DIR,E:\\UPLOAD,D:\\DOWNLOAD,46\r\n",
      "FMS.DIR\r\n\"E:\\UPLOAD\"\r\n\"D:\\DOWNLOAD\"\r\n46\r\n",
      "\"FMS.DIR\",\"E:\\UPLOAD\",\"D:\\DOWNLOAD\",46",
      "  FMS.DIR  ,  E:\\UPLOAD , D:\\DOWNLOAD ,  46  \r\n",
      "FMS.DIR\rE:\\UPLOAD\rD:\\DOWNLOAD\r46\r",
      "FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46",  // the last line without CR LF
      "FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46 chars\r\n",
      "FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46,x\r\n",
      "FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n&H2E\r\n",
      "FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n4.6E1\r\n",
  };
  // The file itself is the failure message, since the rows have no names.
  for (const std::string& file : files) EXPECT_EQ(ReadItems(file, "TTTI"), kSettings) << file;
}

TEST(ItemInput, WhatFollowsTheLastItemStaysUnread) {
  ByteString source("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46 chars\r\nmore\r\n");
  EXPECT_EQ(ReadItems(source, "TTTI"), kSettings);
  // The space that ended the number is used up, but the "c" after it is not, so a later read would
  // begin with "chars" and not with the next line.
  EXPECT_EQ(source.Rest(), "chars\r\nmore\r\n");
}

TEST(ItemInput, TextValuesAreTrimmedOrQuoted) {
  struct Case {
    std::string bytes;
    std::string value;
  };
  // Trimming at the end stops at the first byte that is not a space. In "A B \t \r\n" only the
  // space after the tab goes; the tab shields the space before it.
  const Case cases[] = {
      {"E:\\MY UPLOADS\r\n", "E:\\MY UPLOADS"},  // blanks inside stay
      {"  \tA B  \r\n", "A B"},                  // leading spaces and tabs, trailing spaces
      {"A B\t\r\n", "A B\t"},                    // a trailing tab stays
      {"A B \t \r\n", "A B \t"},
      {"\" a, b \"\r\n", " a, b "},  // quoted: commas and blanks kept
      {"\"\"\r\n", ""},
      {"\"open", "open"},     // the data's end closes the quote
      {"\t\"x\"y\r\n", "x"},  // a quote after a tab: up to the next quote
      {"\n\nA\n", "A"},
      {"\r\n", ""},
      {",", ""},
      {"\x82\xff\x01\r\n", "\x82\xff\x01"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadItems(c.bytes, "T"), Values{c.value}) << c.bytes;
}

TEST(ItemInput, ItemsAreCutAsTheLinesAndSeparatorsSay) {
  struct Case {
    std::string what;
    std::string bytes;
    std::string kinds;
    Values values;
  };
  // Several rows depend on where the previous item stopped. In "A,\r\nB" the comma ends A and
  // leaves CR LF, which alone makes the empty second item. With LF-only lines the first text takes
  // all the data, so the second read fails with 62. Halves go to the even neighbour: 46.5 gives
  // 46, 47.5 gives 48, and -32768.5 stays in range as -32768 while 32767.5 would become 32768 and
  // fails with 6.
  const Case cases[] = {
      {"a comma before CR LF leaves an empty item", "A,\r\nB\r\n", "TTT", {"A", "", "B"}},
      {"a byte after a closing quote begins the next item", "\"A\"B,C", "TTT", {"A", "B", "C"}},
      {"a quoted item keeps line ends", "\"A\r\nB\",C", "TT", {"A\r\nB", "C"}},
      {"LF-only lines run together, then the data has ended",
       "FMS.DIR\nE:\\UPLOAD\nD:\\DOWNLOAD\n46\n",
       "TTTI",
       {"FMS.DIRE:\\UPLOADD:\\DOWNLOAD46", "failure 62"}},
      {"three lines: the integer item finds the end",
       "FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n",
       "TTTI",
       {"FMS.DIR", "E:\\UPLOAD", "D:\\DOWNLOAD", "failure 62"}},
      {"an empty file fails at the first item", "", "TTTI", {"failure 62"}},
      {"only blanks are no item", "   ", "T", {"failure 62"}},
      {"a tab is an item", "\t", "I", {"0"}},
      {"numbers separated by spaces", "1 2  3", "III", {"1", "2", "3"}},
      {"a number across LF-only lines", "4\n6\n", "I", {"46"}},
      {"an empty numeric item is 0", ",5", "II", {"0", "5"}},
      {"a word is 0", "abc\r\n", "I", {"0"}},
      {"a path is 0", "E:\\UPLOAD\r\n", "I", {"0"}},
      {"46.4", "46.4\r\n", "I", {"46"}},
      {"46.5", "46.5\r\n", "I", {"46"}},
      {"47.5", "47.5\r\n", "I", {"48"}},
      {"-46", "-46\r\n", "I", {"-46"}},
      {"32768", "32768\r\n", "I", {"failure 6"}},
      {"1E5", "1E5\r\n", "I", {"failure 6"}},
      {"&H10000", "&H10000\r\n", "I", {"failure 6"}},
      {"32767.5", "32767.5\r\n", "I", {"failure 6"}},
      {"-32768.5", "-32768.5\r\n", "I", {"-32768"}},
      {"46%", "46%\r\n", "I", {"46"}},
      {"46.0%", "46.0%\r\n", "I", {"failure 13"}},
      {"&HFFFF", "&HFFFF\r\n", "I", {"-1"}},
      {"&H8000", "&H8000\r\n", "I", {"-32768"}},
      {"items before a failure keep their values", "A,B,1E9", "TTI", {"A", "B", "failure 6"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadItems(c.bytes, c.kinds), c.values) << c.what;
}

TEST(ItemInput, TooLongAnItemIsFailureFive) {
  // One byte over the limit of 32766, for a text and for a number. The row of zeros shows that the
  // length counts and not the value, which would be 0.
  EXPECT_EQ(ReadItems(std::string(32767, 'a'), "T"), Values{"failure 5"});
  EXPECT_EQ(ReadItems(std::string(32767, '0'), "I"), Values{"failure 5"});
  EXPECT_EQ(ReadItems(std::string(32766, '0') + "\r\n", "I"), Values{"0"});
}

TEST(ItemInput, AFailureIsAttributedToTheCaller) {
  ByteString empty("");
  // Taken on a line of its own, so a failure that recorded the line of the call below would not
  // compare equal.
  const Site here = Site::current();
  try {
    ReadIntegerItem(empty, here);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number, 62);
    EXPECT_EQ(failure.where.line(), here.line());
  }
  // The empty source fails while the item is looked for, this one only when its bytes are
  // converted. Both ways must carry the caller's place along.
  ByteString tooBig("1E9");
  try {
    ReadIntegerItem(tooBig, here);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number, 6);
    EXPECT_EQ(failure.where.line(), here.line());
  }
}

}  // namespace
}  // namespace korvan
