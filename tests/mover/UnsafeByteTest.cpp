// The bytes that keep a listing entry inside its trees and its MOVE line whole: the name
// field holds no wild card, no path separator and no blank before its last non-blank
// byte; the area holds no separator, no blank and no control character.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "mover/UnsafeByte.h"

namespace korvan {
namespace {

using namespace std::string_view_literals;

// A row pairs one name field and one area with the answer expected for them. Both are
// string_views, so a row can carry a NUL: "G\0M"sv keeps its length of 3, where a plain literal
// would end after the G.
struct Row {
  const char* rule;
  std::string_view entryName;
  std::string_view areaDir;
  std::optional<UnsafeByte> unsafe;
};

constexpr std::optional<UnsafeByte> kSafe = std::nullopt;
// The flag says which field the byte was found in: true for the name, false for the area.
constexpr UnsafeByte InName(char byte) {
  return {true, byte};
}
constexpr UnsafeByte InArea(char byte) {
  return {false, byte};
}

// clang-format off
const Row kRows[] = {
    {"a plain entry",                          "FOO.ZIP      ", "GAM", kSafe},
    {"a name field without its padding",       "FOO.ZIP",       "GAM", kSafe},
    {"DOS punctuation in the name and area",   "A-B_C!$~.ZIP",  "#&@", kSafe},
    {"code page 437 letters",                  "\x82T\x90.ZIP", "\x84\x94\x81", kSafe},
    {"DEL and the top half",                   "\x7F\xFF.ZIP",  "\x7F\xFE\xFF", kSafe},
    {"a line too short for an area",           "FOO.ZIP",       "", kSafe},
    {"a blank inside the name",                "FOO BAR.ZIP  ", "GAM", InName(' ')},
    {"a blank before the name",                " FOO.ZIP     ", "GAM", InName(' ')},
    {"a question mark",                        "FOO?.ZIP",      "GAM", InName('?')},
    {"a star",                                 "*.ZIP",         "GAM", InName('*')},
    {"a backslash in the name",                "..\\FOO.ZIP",   "GAM", InName('\\')},
    {"a slash in the name",                    "A/B.ZIP",       "GAM", InName('/')},
    {"a drive's colon in the name",            "C:FOO.ZIP",     "GAM", InName(':')},
    {"the first of two in the name",           "A*B?.ZIP",      "GAM", InName('*')},
    {"the name before the area",               "A?.ZIP",        "G\\M", InName('?')},
    {"a backslash in the area",                "FOO.ZIP",       "..\\", InArea('\\')},
    {"a slash in the area",                    "FOO.ZIP",       "G/M", InArea('/')},
    {"a colon in the area",                    "FOO.ZIP",       "C:X", InArea(':')},
    {"a blank at the area's end",              "FOO.ZIP",       "GA ", InArea(' ')},
    {"a tab in the area",                      "FOO.ZIP",       "G\tM", InArea('\t')},
    {"an end-of-file byte in the area",        "FOO.ZIP",       "G\x1AM", InArea('\x1A')},
    {"a NUL in the area",                      "FOO.ZIP",       "G\0M"sv, InArea('\0')},
    {"the first of two in the area",           "FOO.ZIP",       "A:\\", InArea(':')},
};
// clang-format on

std::string Shown(const std::optional<UnsafeByte>& unsafe) {
  // Answers are compared as text so that a failed check prints something readable. The cast to
  // unsigned char gives bytes from 80h up their positive code: 82h shows as 130 even where char is
  // signed. A star in the name becomes "name 42".
  if (!unsafe) return "safe";
  return std::string(unsafe->inName ? "name " : "area ") +
         std::to_string(static_cast<unsigned char>(unsafe->byte));
}

// Rows with two bad bytes pin down the order of the search: "A?.ZIP" with "G\M" must answer the
// name's question mark, and an area "A:\" its colon, not the backslash behind it.
TEST(UnsafeByteTest, FindsTheFirstByteThatCouldNotBeMovedSafely) {
  for (const Row& row : kRows) {
    EXPECT_EQ(Shown(FindUnsafeByte(row.entryName, row.areaDir)), Shown(row.unsafe)) << row.rule;
  }
}

// Each byte alone, between two letters: from 20h up in the name field, every byte in the
// area.
TEST(UnsafeByteTest, AllowsEveryOtherByte) {
  // The blank belongs to this set only because a letter follows it here; padding at the end of a
  // name field is allowed, as the first row of the table shows. An area may not even end in a
  // blank.
  constexpr std::string_view kNotInName = "\\/:*? ";
  constexpr std::string_view kNotInArea = "\\/: ";
  for (int code = 0; code < 256; ++code) {
    const char byte = static_cast<char>(code);
    const std::string between = std::string("A") + byte + "B";
    if (code >= 0x20) {
      const bool unsafe = kNotInName.find(byte) != std::string_view::npos;
      EXPECT_EQ(Shown(FindUnsafeByte(between, "GAM")), unsafe ? Shown(InName(byte)) : "safe")
          << "name byte " << code;
    }
    // The control range is tested on the int, not on the char: where char is signed, byte 80h is
    // -128 and would wrongly count as lying below 20h.
    const bool unsafe = code < 0x20 || kNotInArea.find(byte) != std::string_view::npos;
    EXPECT_EQ(Shown(FindUnsafeByte("FOO.ZIP", between)), unsafe ? Shown(InArea(byte)) : "safe")
        << "area byte " << code;
  }
}

}  // namespace
}  // namespace korvan
