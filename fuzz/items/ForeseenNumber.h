#pragma once
// The value of a numeric item's collected bytes, worked out digit by digit on the
// written number: "&H", "&O" or "&" digits as a 16-bit two's-complement value; otherwise
// a decimal number with sign, point and exponent (blanks, tabs, CR and LF inside it
// skipped), its "%" or "&" type mark, and rounding to the nearest whole number with
// halfway going to the even one.

#include <cstdint>
#include <string_view>

namespace korvan::fuzz {

struct NumberValue {
  std::int16_t value = 0;
  int failure = 0;  // 6 "Overflow", 13 "Type mismatch", or 0 for a value
};

NumberValue NumberOf(std::string_view bytes);

}  // namespace korvan::fuzz
