#pragma once
// What the next item must read as, worked out directly from the bytes left in the data
// by the rules of item input, one rule at a time, independently of how the reader is
// built: where the item ends and what is used up with it, which bytes it collects, and
// the value these give.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/text/Text.h"

namespace korvan::fuzz {

struct ForeseenText {
  Text value;
  std::size_t used = 0;  // bytes used up, the separator included
  bool tooLong = false;  // more than 32,766 bytes to collect: 5 "Illegal function call"
};

struct ForeseenNumber {
  std::int16_t value = 0;
  int failure = 0;  // 6 "Overflow", 13 "Type mismatch", or 0 for a value
  std::size_t used = 0;
  bool tooLong = false;
};

// Nothing when only spaces are left: 62 "Input past end of file".
std::optional<ForeseenText> ForeseeText(std::string_view rest);
std::optional<ForeseenNumber> ForeseeNumber(std::string_view rest);

}  // namespace korvan::fuzz
