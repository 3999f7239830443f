#include "host/files/DosName.h"

#include <algorithm>
#include <array>

namespace korvan::host {

namespace {

constexpr std::string_view kInvisibleBytes = "\"*+,/:;<=>?[\\]|";
constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;

char FoldByte(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Fills one part (base or extension) of the search form from text, stopping at a dot.
std::size_t FillPart(std::string_view text, std::size_t at, std::string& form, std::size_t start,
                     std::size_t length) {
  std::size_t filled = 0;
  for (; at < text.size() && text[at] != '.'; ++at) {
    if (text[at] == '*') {
      for (; filled < length; ++filled) form[start + filled] = '?';
    } else if (filled < length) {
      form[start + filled++] = FoldByte(text[at]);
    }
  }
  return at;
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldByte(c);
  return folded;
}

bool IsDosVisible(std::string_view hostName) {
  if (hostName.empty() || hostName == "." || hostName == "..") return false;
  return std::none_of(hostName.begin(), hostName.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 ||
           kInvisibleBytes.find(c) != std::string_view::npos;
  });
}

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

std::string_view WithoutTrailingBlanks(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

std::string SearchForm(std::string_view pattern) {
  std::string form(kBaseLength + kExtensionLength, ' ');
  std::size_t at = FillPart(pattern, 0, form, 0, kBaseLength);
  if (at < pattern.size()) FillPart(pattern, at + 1, form, kBaseLength, kExtensionLength);
  return form;
}

std::optional<std::string> ShortForm(std::string_view hostName) {
  if (!IsDosVisible(hostName)) return std::nullopt;
  const std::size_t dot = hostName.find('.');
  const std::string_view base = hostName.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : hostName.substr(dot + 1);
  if (base.empty() || base.size() > kBaseLength) return std::nullopt;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > kExtensionLength ||
                                        extension.find('.') != std::string_view::npos)) {
    return std::nullopt;
  }
  std::string form(kBaseLength + kExtensionLength, ' ');
  std::transform(base.begin(), base.end(), form.begin(), FoldByte);
  std::transform(extension.begin(), extension.end(), form.begin() + kBaseLength, FoldByte);
  return form;
}

bool MatchesSearchForm(std::string_view pattern, std::string_view shortForm) {
  if (pattern.size() != shortForm.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != shortForm[i]) return false;
  }
  return true;
}

DeviceName DeviceNamed(std::string_view component) {
  const std::string base = FoldName(component.substr(0, component.find('.')));
  if (base == "NUL") return DeviceName::kNull;
  if (base == "CON") return DeviceName::kConsole;
  constexpr std::array<std::string_view, 10> kUnprovided = {
      "AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  if (std::find(kUnprovided.begin(), kUnprovided.end(), base) != kUnprovided.end()) {
    return DeviceName::kUnprovided;
  }
  return DeviceName::kNone;
}

DosPath SplitDosPath(std::string_view path) {
  DosPath split;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = FoldByte(path[0]);
    split.driveValid = letter >= 'A' && letter <= 'Z';
    split.drive = split.driveValid ? letter - 'A' : 0;
    path.remove_prefix(2);
  }
  split.fromRoot = !path.empty() && IsSeparator(path.front());
  std::size_t start = 0;
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at < path.size() && !IsSeparator(path[at])) continue;
    const std::string_view component = path.substr(start, at - start);
    if (at == path.size()) {
      split.name = component;
    } else if (!component.empty()) {
      split.directories.push_back(component);
    }
    start = at + 1;
  }
  return split;
}

}  // namespace korvan::host
