/*
 * Turns an item's bytes into a 16-bit integer with a reader that only moves forward. A leading "&"
 * leads to the radix path, which builds the value directly; anything else is gathered as a
 * DecimalNumber, checked against its type mark and only then rounded. Working on stored digits
 * keeps long numbers exact until the final range check.
 */
#include "runtime/items/ParseNumber.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>

#include "host/text/Ascii.h"
#include "runtime/items/DecimalNumber.h"

namespace korvan {
namespace {

// The digit value of c in base 8 or 16, or nothing.
std::optional<unsigned> DigitValue(char c, unsigned base) {
  c = host::AsciiUpper(c);
  unsigned value = 0;
  if (c >= '0' && c <= '9') {
    value = static_cast<unsigned>(c - '0');
  } else if (c >= 'A' && c <= 'F') {
    value = static_cast<unsigned>(c - 'A' + 10);
  } else {
    return std::nullopt;
  }
  // A digit too large for the base ends the number: "&18" is octal 1, and the 8 is ignored.
  if (value >= base) return std::nullopt;
  return value;
}

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  // The byte at the reading point, or NUL past the end (NUL fits no number).
  char Peek() const { return at_ < bytes_.size() ? bytes_[at_] : '\0'; }
  // Called only after a peek has shown a byte to use up, so the reading point does not pass the
  // end.
  void Advance() { ++at_; }
  void Skip(std::string_view skipped) {
    while (at_ < bytes_.size() && skipped.find(bytes_[at_]) != std::string_view::npos) ++at_;
  }
  // Within a decimal number: the next byte that is not a blank, tab, CR or LF.
  char PeekInDecimal() {
    // This moves the reading point for good, which is why "1 2" reads as 12.
    Skip(" \t\r\n");
    return Peek();
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The digits after "&", "&H" or "&O".
std::int16_t ReadRadixNumber(ByteReader& reader, Site where) {
  unsigned base = 8;
  const char letter = host::AsciiUpper(reader.Peek());
  if (letter == 'H') base = 16;
  if (letter == 'H' || letter == 'O') reader.Advance();

  std::uint32_t value = 0;
  bool aboveSixteenBits = false;
  while (const std::optional<unsigned> digit = DigitValue(reader.Peek(), base)) {
    // Adding stops once the value passes FFFFh, so 32 bits cannot wrap back into range however
    // many digits follow; the largest value reached is FFFFFh.
    if (!aboveSixteenBits) {
      value = value * base + *digit;
      aboveSixteenBits = value > 0xFFFF;
    }
    reader.Advance();
  }
  if (aboveSixteenBits) RaiseFailure(failure::kOverflow, where);
  // Every value that fits meets any type mark after it, so the mark is not looked at.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// Digits with blanks between them skipped; the exponent's count saturates.
void ReadExponentDigits(ByteReader& reader, DecimalNumber& number) {
  bool negative = false;
  const char sign = reader.PeekInDecimal();
  if (sign == '+' || sign == '-') {
    negative = sign == '-';
    reader.Advance();
  }
  std::int64_t exponent = 0;
  for (char c = reader.PeekInDecimal(); IsDecimalDigit(c); c = reader.PeekInDecimal()) {
    // Below the limit of 10^15 the next step stays under 10^16, well within 64 bits, before min
    // caps it.
    if (exponent < kExponentLimit) exponent = std::min(exponent * 10 + (c - '0'), kExponentLimit);
    reader.Advance();
  }
  number.exponent = negative ? -exponent : exponent;
}

DecimalNumber ReadDecimalNumber(ByteReader& reader) {
  DecimalNumber number;
  const char sign = reader.PeekInDecimal();
  if (sign == '+' || sign == '-') {
    number.negative = sign == '-';
    reader.Advance();
  }
  // Digits on both sides of the point go into one string: "12.5" gives "125" with
  // digitsBeforePoint 2. A second point ends the number.
  for (char c = reader.PeekInDecimal();; c = reader.PeekInDecimal()) {
    if (IsDecimalDigit(c)) {
      number.digits.push_back(c);
      if (!number.hasPoint) ++number.digitsBeforePoint;
    } else if (c == '.' && !number.hasPoint) {
      number.hasPoint = true;
    } else {
      break;
    }
    reader.Advance();
  }
  const char letter = host::AsciiUpper(reader.PeekInDecimal());
  if (letter == 'E' || letter == 'D') {
    number.hasExponent = true;
    reader.Advance();
    ReadExponentDigits(reader, number);
  }
  return number;
}

void CheckTypeMark(char mark, const DecimalNumber& number, Site where) {
  using Limits16 = std::numeric_limits<std::int16_t>;
  using Limits32 = std::numeric_limits<std::int32_t>;
  // The mark is judged on the number as written, before rounding: "2.5%" and "40000%" are type
  // mismatches, while "40000&" passes here and overflows later in ParseNumber.
  if ((mark == '%' && !IsWholeWithin(number, Limits16::min(), Limits16::max())) ||
      (mark == '&' && !IsWholeWithin(number, Limits32::min(), Limits32::max()))) {
    RaiseFailure(failure::kTypeMismatch, where);
  }
}

}  // namespace

std::int16_t ParseNumber(std::string_view itemBytes, Site where) {
  try {
    ByteReader reader(itemBytes);
    // CR is not skipped here, but ReadDecimalNumber skips it; a CR before "&" therefore leads to
    // the decimal path.
    reader.Skip(" \t\n");
    if (reader.Peek() == '&') {
      reader.Advance();
      return ReadRadixNumber(reader, where);
    }
    const DecimalNumber number = ReadDecimalNumber(reader);
    CheckTypeMark(reader.PeekInDecimal(), number, where);
    const std::optional<std::int16_t> value = RoundToInt16(number);
    if (!value) RaiseFailure(failure::kOverflow, where);
    return *value;
  } catch (const std::bad_alloc&) {
    RaiseFailure(failure::kOutOfStringSpace, where);
  }
}

}  // namespace korvan
