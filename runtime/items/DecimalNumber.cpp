#include "runtime/items/DecimalNumber.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace korvan {
namespace {

// The number as 0.d1d2...dn times 10^scale, with d1 and dn not zero (no digits for 0).
struct Significant {
  std::string_view digits;
  std::int64_t scale = 0;
};

Significant SignificantOf(const DecimalNumber& number) {
  const std::string_view all = number.digits;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string_view::npos) return {};
  const std::size_t last = all.find_last_not_of('0');
  return {all.substr(first, last - first + 1),
          number.digitsBeforePoint - static_cast<std::int64_t>(first) + number.exponent};
}

}  // namespace

bool IsWholeWithin(const DecimalNumber& number, std::int64_t low, std::int64_t high) {
  if (number.hasPoint || number.hasExponent) return false;
  const Significant significant = SignificantOf(number);
  // Nineteen digits and more would leave the 64-bit range; none of the ranges asked for
  // comes near it.
  if (significant.scale >= std::numeric_limits<std::int64_t>::digits10) return false;
  std::int64_t magnitude = 0;
  for (std::int64_t i = 0; i < significant.scale; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    magnitude =
        magnitude * 10 + (at < significant.digits.size() ? significant.digits[at] - '0' : 0);
  }
  const std::int64_t value = number.negative ? -magnitude : magnitude;
  return value >= low && value <= high;
}

std::optional<std::int16_t> RoundToInt16(const DecimalNumber& number) {
  const Significant significant = SignificantOf(number);
  if (significant.digits.empty() || significant.scale < 0) return 0;  // below 0.1 in size
  if (significant.scale > 5) return std::nullopt;                     // 100000 and more

  const std::size_t wholeDigits = static_cast<std::size_t>(significant.scale);
  int magnitude = 0;
  for (std::size_t i = 0; i < wholeDigits; ++i) {
    magnitude = magnitude * 10 + (i < significant.digits.size() ? significant.digits[i] - '0' : 0);
  }
  // Trailing zeros are gone, so a fraction "5" alone is exactly one half.
  const std::string_view fraction =
      significant.digits.substr(std::min(wholeDigits, significant.digits.size()));
  if (!fraction.empty()) {
    const bool aboveHalf = fraction[0] > '5' || (fraction[0] == '5' && fraction.size() > 1);
    const bool half = fraction == "5";
    if (aboveHalf || (half && magnitude % 2 != 0)) ++magnitude;
  }
  const int value = number.negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace korvan
