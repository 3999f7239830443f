#pragma once
// The numeric value of a numeric item. After leading spaces, tabs and LFs the item is
// either "&H" hexadecimal, "&O" or "&" octal digits (a 16-bit two's-complement value), or
// a decimal number: a sign, digits with at most one point, and an exponent of E or D
// with an optional sign and digits (the letter alone is exponent 0); blanks, tabs, CR and
// LF inside a decimal number are skipped. A type mark may follow: "%" wants a whole
// number within 16 bits, "&" one within 32 bits, written without point or exponent
// (else 13 "Type mismatch"); "!" and "#" are accepted. Whatever follows is ignored, and
// bytes that make no number read as 0. The value is rounded to the nearest whole number,
// halfway to the even one; outside -32768..32767, or a hexadecimal or octal value above
// FFFFh: 6 "Overflow". 14 "Out of string space" when memory runs out.

#include <cstdint>
#include <string_view>

#include "runtime/failure/Failure.h"

namespace korvan {

std::int16_t ParseNumber(std::string_view itemBytes, Site where = Site::current());

}  // namespace korvan
