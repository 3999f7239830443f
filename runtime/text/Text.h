#pragma once
// Text values: 0 to 32,767 bytes of the PC code page, any byte allowed, copied on
// assignment. The operations below are the only ones the mover applies to them;
// positions are 1-based and counts are 16-bit signed, as the mover passes them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/failure/Failure.h"

namespace korvan {

using Text = std::string;

inline constexpr int kMaxTextLength = 32767;

// dest becomes a copy of source. Failure 14, unlabelled, when the store is exhausted.
void AssignText(Text& dest, std::string_view source, Site where = Site::current());

// a followed by b. Failure 5, unlabelled, when the result would exceed 32,767 bytes.
Text JoinText(std::string_view a, std::string_view b, Site where = Site::current());

// The parts joined left to right, as repeated JoinText does.
Text JoinTexts(std::initializer_list<std::string_view> parts, Site where = Site::current());

// The same join into dest, which keeps its storage when that is large enough. A part may
// be dest itself or a piece of it.
void JoinTextsInto(Text& dest, std::initializer_list<std::string_view> parts,
                   Site where = Site::current());

// Byte-wise comparison as unsigned values: negative, zero or positive.
int CompareText(std::string_view a, std::string_view b);

// The first n bytes (all of s when n reaches its length). Failure 5 for n < 0.
Text LeftText(std::string_view s, int n, Site where = Site::current());
// The last n bytes (all of s when n reaches its length). Failure 5 for n < 0.
Text RightText(std::string_view s, int n, Site where = Site::current());
// At most n bytes from position p. Failure 5 for n < 0, then for p < 1.
Text MidText(std::string_view s, int p, int n, Site where = Site::current());
// The same pieces as views of s, for a caller that keeps them in texts of its own.
std::string_view LeftOf(std::string_view s, int n, Site where = Site::current());
std::string_view RightOf(std::string_view s, int n, Site where = Site::current());
std::string_view MidOf(std::string_view s, int p, int n, Site where = Site::current());
// a..z made capitals; every other byte unchanged.
Text UpperText(std::string_view s);
// A blank or "-" followed by the decimal digits: 46 gives " 46".
Text IntegerText(std::int16_t v);
// The command tail made into the program's argument text: leading blanks dropped,
// cut at the first CR or NUL, a..z upper-cased, trailing blanks kept.
Text CommandLineText(std::string_view commandTail);

}  // namespace korvan
