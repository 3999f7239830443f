/*
 * Tests on characters, components and whole paths that look at the text alone, with no drive or
 * directory consulted.
 */
#include "fuzz/names/PathShape.h"

namespace korvan::fuzz {

bool MayStandInFullPath(char c) {
  constexpr std::string_view kForbidden = "\"+,:;<=>[]|";
  // The cast keeps bytes from 80h up from counting as negative, and so as control characters,
  // where char is signed.
  return static_cast<unsigned char>(c) >= 0x20 && !(c >= 'a' && c <= 'z') &&
         kForbidden.find(c) == std::string_view::npos;
}

bool IsEightDotThree(std::string_view component) {
  if (component.empty()) return true;
  const std::size_t dot = component.find('.');
  const std::string_view base = component.substr(0, dot);
  // An empty base refuses "." and ".." as well as ".EXT"; "A." passes with an empty extension.
  if (base.empty() || base.size() > 8) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = component.substr(dot + 1);
  return extension.size() <= 3 && extension.find('.') == std::string_view::npos;
}

bool LastComponentIsPattern(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  const std::string_view last =
      separator == std::string_view::npos ? path : path.substr(separator + 1);
  return last.find_first_of("*?") != std::string_view::npos;
}

}  // namespace korvan::fuzz
