#pragma once
// A decimal number as it was written, and its exact value as a whole number. The value
// is worked out on the digits themselves, so a number of any length or exponent rounds
// exactly as written (no binary fraction, no overflow on the way).

#include <cstdint>
#include <optional>
#include <string>

namespace korvan {

struct DecimalNumber {
  bool negative = false;
  std::string digits;  // every digit of the number, leading zeros included
  std::int64_t digitsBeforePoint = 0;
  std::int64_t exponent = 0;  // kept within +-kExponentLimit
  bool hasPoint = false;
  bool hasExponent = false;
};

// Beyond this an exponent changes nothing: no number's digits reach so far.
inline constexpr std::int64_t kExponentLimit = 1'000'000'000'000'000;

// Written without decimal point or exponent, and lying within low..high.
bool IsWholeWithin(const DecimalNumber& number, std::int64_t low, std::int64_t high);

// The number rounded to the nearest whole number (halfway goes to the even one), or
// nothing when that lies outside -32768..32767.
std::optional<std::int16_t> RoundToInt16(const DecimalNumber& number);

}  // namespace korvan
