#pragma once
// The one case fold of plain ASCII letters that DOS makes of names, commands and
// numbers: a..z in capitals; every other byte, 80h and up included, as it is.

#include <string>
#include <string_view>

namespace korvan::host {

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace korvan::host
