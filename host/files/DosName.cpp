/*
 * Converts file names between the host's UTF-8 and code page 437, and takes typed DOS paths,
 * components and search patterns apart. A host entry passes through DosSpelling, then the
 * visibility check, then folding, each step able to end with nothing. A pattern and an entry name
 * meet in one 11-byte layout, built by SearchForm and ShortForm and compared byte by byte in
 * MatchesSearchForm. Two folds are kept apart: the plain one changes a..z only, while the
 * table-driven one also covers the accented and Greek pairs. The functions share only constant
 * tables, so they need no set order of calls.
 */
#include "host/files/DosName.h"

#include <algorithm>
#include <array>

#include "host/text/Ascii.h"
#include "host/text/Cp437.h"

namespace korvan::host {

namespace {

// The dot is not listed, so a name with several dots is still visible; ShortForm is what turns it
// away.
constexpr std::string_view kInvisibleBytes = " \"*+,/:;<=>?[\\]|";
constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;

// Each small letter of code page 437 whose capital the code page has too.
constexpr auto kCodePageCapital = [] {
  // Starts as the identity, so folding can index with any byte and leaves those without a capital
  // unchanged.
  std::array<unsigned char, 256> capital{};
  for (int c = 0; c < 256; ++c)
    capital[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c)
    capital[static_cast<std::size_t>(c)] =
        static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)));
  constexpr unsigned char kPairs[][2] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80},
      {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0xE5, 0xE4}, {0xED, 0xE8},
  };
  for (const auto& pair : kPairs) capital[pair[0]] = pair[1];
  return capital;
}();

// The other case of a letter from 80h up that has both in code page 437, else itself.
constexpr auto kCodePageOtherCase = [] {
  std::array<unsigned char, 256> other{};
  for (int c = 0; c < 256; ++c) other[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c);
  // Starts at 80h because lookups already fold a..z. Each pair is entered both ways: 82h gives
  // 90h, and 90h gives 82h.
  for (int c = 0x80; c < 256; ++c) {
    const unsigned char upper = kCodePageCapital[static_cast<std::size_t>(c)];
    if (upper != c) {
      other[static_cast<std::size_t>(c)] = upper;
      other[upper] = static_cast<unsigned char>(c);
    }
  }
  return other;
}();

// Fills one part (base or extension) of the search form from text, stopping at a dot.
std::size_t FillPart(std::string_view text, std::size_t at, std::string& form, std::size_t start,
                     std::size_t length) {
  std::size_t filled = 0;
  for (; at < text.size() && text[at] != '.'; ++at) {
    if (text[at] == '*') {
      for (; filled < length; ++filled) form[start + filled] = '?';
    } else if (filled < length) {
      form[start + filled++] = AsciiUpper(text[at]);
    }
  }
  return at;
}

// The length of the UTF-8 character at the start of text, or 0 when it is not one
// (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence, a
// value past U+10FFFF).
std::size_t Utf8Length(std::string_view text) {
  // Reads the first byte unchecked, so text must not be empty; both callers loop only while
  // something is left.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Only the second byte has a range that depends on the lead. After E0h it starts at A0h, as less
  // would be an overlong form; after EDh it ends at 9Fh, which keeps surrogates out; F0h and F4h
  // bound the four-byte range in the same way.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past a sequence cut off at the end
  // of the name.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t at = 2; at < length; ++at) {
    if (byte(at) < 0x80 || byte(at) > 0xBF) return 0;
  }
  return length;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

bool HasHighBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::optional<std::string> DosSpelling(std::string_view hostName) {
  // The whole name is checked before any of it is converted, so Utf8Length cannot return 0 in the
  // loop below, where a 0 would remove nothing and never end.
  if (!HasHighBytes(hostName) || !IsValidUtf8(hostName)) return std::string(hostName);
  std::string spelling;
  spelling.reserve(hostName.size());
  while (!hostName.empty()) {
    const std::size_t length = Utf8Length(hostName);
    if (length == 1) {
      spelling.push_back(hostName.front());
    } else {
      const std::optional<std::uint8_t> byte = Cp437HighByte(hostName.substr(0, length));
      if (!byte) return std::nullopt;
      spelling.push_back(static_cast<char>(*byte));
    }
    hostName.remove_prefix(length);
  }
  return spelling;
}

std::optional<std::string> VisibleDosName(std::string_view hostName) {
  std::optional<std::string> spelling = DosSpelling(hostName);
  // Visibility is judged on the converted bytes, one per character, and not on the UTF-8 ones.
  if (!spelling || !IsDosVisible(*spelling)) return std::nullopt;
  return spelling;
}

std::optional<std::string> FoldedDosName(std::string_view hostName) {
  std::optional<std::string> name = VisibleDosName(hostName);
  if (name) {
    for (char& c : *name) c = AsciiUpper(c);
  }
  return name;
}

// Undoes DosSpelling only for names that were valid UTF-8. A host name of the single byte 82h is
// its own DOS spelling, yet comes back from here as the UTF-8 bytes of e-acute.
std::string HostSpelling(std::string_view dosName) {
  if (!HasHighBytes(dosName)) return std::string(dosName);
  std::string spelling;
  for (const char c : dosName) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      spelling.push_back(c);
    } else {
      spelling += Cp437Glyph(byte);
    }
  }
  return spelling;
}

std::string LookupForm(std::string_view component) {
  std::string form;
  LookupFormInto(component, form);
  return form;
}

void LookupFormInto(std::string_view component, std::string& form) {
  if (component == "." || component == "..") {
    form.assign(component);
    return;
  }
  component = WithoutTrailingBlanks(component);
  // A dot with nothing after it; never one that would leave "." or ".." behind.
  if (component.size() > 1 && component.back() == '.' &&
      component.find_first_not_of('.') != std::string_view::npos) {
    // Taking the dot away can uncover blanks before it: "KV ." becomes "KV " and then "KV".
    component = WithoutTrailingBlanks(component.substr(0, component.size() - 1));
  }
  // Splits at the first dot, and the extension keeps that dot: "KV .TX" gives "KV" and ".TX",
  // joined as "KV.TX".
  const std::size_t dot = component.find('.');
  const std::string_view base = WithoutTrailingBlanks(component.substr(0, dot));
  const std::string_view extension = dot == std::string_view::npos || dot + 1 == component.size()
                                         ? std::string_view()
                                         : component.substr(dot);
  // One copy of each part into storage sized once.
  form.resize(base.size() + extension.size());
  std::copy(base.begin(), base.end(), form.begin());
  std::copy(extension.begin(), extension.end(),
            form.begin() + static_cast<std::ptrdiff_t>(base.size()));
}

void FoldCodePageCaseInPlace(std::string& name) {
  for (char& c : name) c = static_cast<char>(kCodePageCapital[static_cast<unsigned char>(c)]);
}

std::string FoldCodePageCase(std::string_view name) {
  std::string folded(name);
  FoldCodePageCaseInPlace(folded);
  return folded;
}

std::vector<std::string> CodePageCaseSpellings(std::string_view name) {
  std::vector<std::string> spellings{std::string(name)};
  for (std::size_t at = 0; at < name.size(); ++at) {
    const char other = static_cast<char>(kCodePageOtherCase[static_cast<unsigned char>(name[at])]);
    if (other == name[at]) continue;
    // The count is taken before the list grows, so each paired letter doubles it once: bytes 82h
    // 84h give 82 84, 90 84, 82 8E and 90 8E. A name with n such letters has 2^n spellings.
    // Indexes are used because push_back may move the elements.
    const std::size_t known = spellings.size();
    for (std::size_t i = 0; i < known; ++i) {
      spellings.push_back(spellings[i]);
      spellings.back()[at] = other;
    }
  }
  return spellings;
}

std::string FoldName(std::string_view name) {
  return AsciiUpper(name);
}

bool IsDosVisible(std::string_view dosName) {
  if (dosName.empty() || dosName == "." || dosName == "..") return false;
  return std::none_of(dosName.begin(), dosName.end(), [](char c) {
    // Without the cast, bytes from 80h up would be negative where char is signed, and would count
    // as below 20h.
    return static_cast<unsigned char>(c) < 0x20 ||
           kInvisibleBytes.find(c) != std::string_view::npos;
  });
}

bool HasWildcard(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c == '*' || c == '?'; });
}

std::string SearchForm(std::string_view pattern) {
  std::string form(kBaseLength + kExtensionLength, ' ');
  std::size_t at = FillPart(pattern, 0, form, 0, kBaseLength);
  // Skips the dot itself. Without a dot the extension stays blank, so "*" alone reaches only names
  // that have no extension, while "*.*" reaches every short form.
  if (at < pattern.size()) FillPart(pattern, at + 1, form, kBaseLength, kExtensionLength);
  return form;
}

std::optional<std::string> ShortForm(std::string_view dosName) {
  if (!IsDosVisible(dosName)) return std::nullopt;
  const std::size_t dot = dosName.find('.');
  const std::string_view base = dosName.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : dosName.substr(dot + 1);
  // An empty base also refuses names that begin with a dot. These length checks keep the copies
  // below within the 11 bytes: "kv.tx" becomes "KV", six blanks, "TX" and one blank.
  if (base.empty() || base.size() > kBaseLength) return std::nullopt;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > kExtensionLength ||
                                        extension.find('.') != std::string_view::npos)) {
    return std::nullopt;
  }
  std::string form(kBaseLength + kExtensionLength, ' ');
  const auto upper = [](char c) { return AsciiUpper(c); };
  std::transform(base.begin(), base.end(), form.begin(), upper);
  std::transform(extension.begin(), extension.end(), form.begin() + kBaseLength, upper);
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
  // Only the part before the first dot counts, so "nul.txt" is NUL. Blanks are compared as they
  // stand: "NUL " is no device here until LookupForm has trimmed it.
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

std::string_view DosDirectoryPart(std::string_view dosPath) {
  // The index stays one past the byte looked at, so the unsigned count can stop at 0 and the
  // separator is kept in the result.
  for (std::size_t at = dosPath.size(); at > 0; --at) {
    if (IsDosSeparator(dosPath[at - 1])) return dosPath.substr(0, at);
  }
  return dosPath.size() >= 2 && dosPath[1] == ':' ? dosPath.substr(0, 2) : std::string_view();
}

std::string JoinDosPath(std::string_view directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path = directory;
  // After a bare drive no separator is added, since "C:X" is relative to that drive's current
  // directory and "C:\X" would start at its root.
  if (!path.empty() && !IsDosSeparator(path.back()) && path.back() != ':') path += '\\';
  path += name;
  return path;
}

// The components are views into the caller's path, whose storage must outlive the result.
DosPath SplitDosPath(std::string_view path) {
  DosPath split;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = AsciiUpper(path[0]);
    split.driveValid = letter >= 'A' && letter <= 'Z';
    // An invalid letter also leaves 0 here, the number of A:, so driveValid has to be looked at
    // before drive.
    split.drive = split.driveValid ? letter - 'A' : 0;
    path.remove_prefix(2);
  }
  split.fromRoot = !path.empty() && IsDosSeparator(path.front());
  std::size_t start = 0;
  // Runs one step past the last byte so that the final component is closed too. "C:\A\\B" gives
  // drive 2, fromRoot, the directory "A" and the name "B"; the empty pieces at the leading and
  // doubled separators are skipped.
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at < path.size() && !IsDosSeparator(path[at])) continue;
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
