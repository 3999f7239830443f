/*
 * Turns the characters of a numeric item into a 16-bit integer or a failure number without
 * floating point. A leading ampersand leads to the radix reader; otherwise the text becomes a
 * sign, significant digits and a power of ten, its type mark is checked against that exact value,
 * and only then is it rounded. Since the mark comes first, 40000% is a type mismatch, while 40000&
 * meets its mark and then overflows.
 */
#include "fuzz/items/ForeseenNumber.h"

#include <algorithm>
#include <optional>
#include <string>

#include "runtime/failure/Failure.h"

namespace korvan::fuzz {
namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads up to the first character that is no digit of the base, octal unless H comes first: 17
// gives 15, and no digits give 0.
NumberValue RadixValue(std::string_view bytes) {
  unsigned base = 8;
  if (!bytes.empty() && (Upper(bytes[0]) == 'H' || Upper(bytes[0]) == 'O')) {
    base = Upper(bytes[0]) == 'H' ? 16 : 8;
    bytes.remove_prefix(1);
  }
  std::uint32_t value = 0;
  for (const char c : bytes) {
    const char upper = Upper(c);
    unsigned digit = 0;
    if (IsDigit(upper)) {
      digit = static_cast<unsigned>(upper - '0');
    } else if (upper >= 'A' && upper <= 'F') {
      digit = static_cast<unsigned>(upper - 'A' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
    // Checked after each digit, so the 32-bit value cannot wrap. Hex FFFF passes and becomes -1
    // below; hex 10000 overflows.
    if (value > 0xFFFF) return {0, failure::kOverflow};
  }
  return {static_cast<std::int16_t>(static_cast<std::uint16_t>(value)), 0};
}

// A decimal number as written: its value is significant × 10^scale.
struct Written {
  bool negative = false;
  std::string significant;  // without leading or trailing zeros; empty for zero
  std::int64_t scale = 0;
  bool whole = true;  // no decimal point, no exponent
  char mark = '\0';
};

Written ReadDecimal(std::string_view bytes) {
  constexpr std::int64_t kExponentCap = 1'000'000'000'000;  // beyond any digit count
  std::size_t at = 0;
  // Moves past blanks before looking, so after a match bytes[at] is the character seen; the end
  // reads as NUL.
  const auto peek = [&]() {
    while (at < bytes.size() &&
           std::string_view(" \t\r\n").find(bytes[at]) != std::string_view::npos)
      ++at;
    return at < bytes.size() ? bytes[at] : '\0';
  };
  Written number;
  if (peek() == '+' || peek() == '-') number.negative = bytes[at++] == '-';
  std::string digits;
  std::int64_t afterPoint = 0;
  bool point = false;
  for (char c = peek(); IsDigit(c) || (c == '.' && !point); c = peek()) {
    if (c == '.') {
      point = true;
    } else {
      digits.push_back(c);
      if (point) ++afterPoint;
    }
    ++at;
  }
  std::int64_t exponent = 0;
  const bool hasExponent = Upper(peek()) == 'E' || Upper(peek()) == 'D';
  if (hasExponent) {
    ++at;
    bool negativeExponent = false;
    if (peek() == '+' || peek() == '-') negativeExponent = bytes[at++] == '-';
    for (char c = peek(); IsDigit(c); c = peek()) {
      // The cap also keeps the multiplication in range however many exponent digits follow.
      exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
      ++at;
    }
    if (negativeExponent) exponent = -exponent;
  }
  number.mark = peek();
  number.whole = !point && !hasExponent;

  const std::size_t firstNonZero = std::min(digits.find_first_not_of('0'), digits.size());
  const std::size_t lastNonZero = digits.find_last_not_of('0');
  if (lastNonZero != std::string::npos) {
    number.significant = digits.substr(firstNonZero, lastNonZero + 1 - firstNonZero);
    const auto trailingZeros = static_cast<std::int64_t>(digits.size() - lastNonZero - 1);
    // For 00120.50 the digits are 0012050: significant is 1205, two digits follow the point and
    // one trailing zero was cut, so the scale is -1.
    number.scale = exponent - afterPoint + trailingZeros;
  }
  return number;
}

// The number's value when it is a whole number of at most ten digits.
std::optional<std::int64_t> SmallWholeValue(const Written& number) {
  if (number.significant.empty()) return 0;
  if (number.scale < 0) return std::nullopt;
  // Ten digits cover the ranges of both marks, so a longer number fits neither; the limit also
  // keeps stoll and the loop below from overflowing.
  if (static_cast<std::int64_t>(number.significant.size()) + number.scale > 10) return std::nullopt;
  std::int64_t value = std::stoll(number.significant);
  for (std::int64_t i = 0; i < number.scale; ++i) value *= 10;
  return number.negative ? -value : value;
}

// A point or an exponent leaves no value here, so 1.5% and 1E2% both fail. Any other character
// after the number is ignored.
bool MeetsMark(const Written& number) {
  const std::optional<std::int64_t> value = number.whole ? SmallWholeValue(number) : std::nullopt;
  if (number.mark == '%') return value && *value >= -32768 && *value <= 32767;
  if (number.mark == '&') return value && *value >= -2147483648LL && *value <= 2147483647LL;
  return true;
}

NumberValue Rounded(const Written& number) {
  const std::string& digits = number.significant;
  if (digits.empty()) return {0, 0};
  const auto count = static_cast<std::int64_t>(digits.size());
  // The number has `magnitude` digits before its point: 10^(magnitude-1) <= it < 10^magnitude.
  const std::int64_t magnitude = count + number.scale;
  if (magnitude > 5) return {0, failure::kOverflow};
  if (magnitude < 0) return {0, 0};  // below 0.1
  std::int64_t whole = 0;
  // Positions past the kept digits count as zero: 3E2 has magnitude 3 and gives 300.
  for (std::int64_t i = 0; i < magnitude; ++i)
    whole = whole * 10 + (i < count ? digits[i] - '0' : 0);
  if (magnitude < count) {
    const char first = digits[magnitude];
    const bool more = magnitude + 1 < count;  // nonzero, as no trailing zeros are kept
    // 2.5 has whole 2 and nothing after the 5, so it stays 2; 3.5 becomes 4 and 2.51 becomes 3.
    if (first > '5' || (first == '5' && (more || whole % 2 == 1))) ++whole;
  }
  const std::int64_t value = number.negative ? -whole : whole;
  // Tested after rounding and with the sign: 32767.5 becomes 32768 and overflows, but -32768.5
  // becomes -32768 and fits.
  if (value < -32768 || value > 32767) return {0, failure::kOverflow};
  return {static_cast<std::int16_t>(value), 0};
}

}  // namespace

NumberValue NumberOf(std::string_view bytes) {
  bytes.remove_prefix(std::min(bytes.find_first_not_of(" \t\n"), bytes.size()));
  if (!bytes.empty() && bytes.front() == '&') return RadixValue(bytes.substr(1));
  const Written number = ReadDecimal(bytes);
  if (!MeetsMark(number)) return {0, failure::kTypeMismatch};
  return Rounded(number);
}

}  // namespace korvan::fuzz
