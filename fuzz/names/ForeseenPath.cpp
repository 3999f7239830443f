/*
 * Builds the path by joining drive, current directory and the name in capitals, and gives nothing
 * for a name with a dot, a pattern character or a long component, which would need more than
 * joining.
 */
#include "fuzz/names/ForeseenPath.h"

namespace korvan::fuzz {
namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsPlain(std::string_view rest) {
  std::size_t componentLength = 0;
  for (const char c : rest) {
    if (IsSeparator(c)) {
      componentLength = 0;
    } else if (IsLetter(c) || (c >= '0' && c <= '9')) {
      if (++componentLength > 8) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> ForeseePlainPath(std::string_view name, const DriveQuery& drives) {
  int drive = drives.CurrentDrive();
  if (name.size() >= 2 && name[1] == ':') {
    if (!IsLetter(name[0])) return std::nullopt;
    drive = Upper(name[0]) - 'A';
    name.remove_prefix(2);
  }
  if (!IsPlain(name)) return std::nullopt;

  std::string path{static_cast<char>('A' + drive), ':'};
  // The rest after "C:" may be empty, which counts as relative: with current directory BBS the
  // result is "C:\BBS\".
  if (name.empty() || !IsSeparator(name.front())) {
    const std::optional<std::string> directory = drives.CurrentDirectory(drive);
    if (!directory) return std::nullopt;
    path += '\\';
    path += *directory;
    // A root directory comes as an empty string, and the path then ends in a separator already.
    if (path.back() != '\\') path += '\\';
  }
  for (const char c : name) path += Upper(c);
  return path;
}

}  // namespace korvan::fuzz
