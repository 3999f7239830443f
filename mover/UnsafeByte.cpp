#include "mover/UnsafeByte.h"

#include <array>

#include "runtime/names/NameForms.h"

namespace korvan {

namespace {

// A wild card, a path separator or a blank in the name (its trailing blanks aside); a
// separator, a blank or a control character in the area.
constexpr auto kNotInEntryName = [] {
  std::array<bool, 256> no{};
  for (const unsigned char c : std::string_view("\\/:*? ")) no[c] = true;
  return no;
}();
constexpr auto kNotInAreaDir = [] {
  std::array<bool, 256> no{};
  for (const unsigned char c : std::string_view("\\/: ")) no[c] = true;
  for (int c = 0; c < 0x20; ++c) no[static_cast<std::size_t>(c)] = true;
  return no;
}();

}  // namespace

std::optional<UnsafeByte> FindUnsafeByte(std::string_view entryName, std::string_view areaDir) {
  for (const char c : TrimmedName(entryName)) {
    if (kNotInEntryName[static_cast<unsigned char>(c)]) return UnsafeByte{true, c};
  }
  for (const char c : areaDir) {
    if (kNotInAreaDir[static_cast<unsigned char>(c)]) return UnsafeByte{false, c};
  }
  return std::nullopt;
}

}  // namespace korvan
