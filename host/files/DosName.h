#pragma once
// DOS names as the host sees them: case folding, which host names DOS can see, the
// wildcard rules of a directory search, device names, and splitting a DOS path.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::host {

// a..z in capitals; every other byte, 80h and up included, as it is.
std::string FoldName(std::string_view name);

// The letters of code page 437 that have both cases there in capitals: a..z, and the
// pairs such as 82h e-acute and 90h E-acute, 84h a-umlaut and 8Eh A-umlaut, E5h sigma
// and E4h Sigma. FAT, exFAT and NTFS fold these when they compare names, so two names
// with the same form here are one name on such a volume.
std::string FoldCodePageCase(std::string_view name);
// The same fold of the bytes in place.
void FoldCodePageCaseInPlace(std::string& name);
// Every spelling of the name that differs from it only in the case of such pairs, the
// name itself first: those a lookup, which folds only a..z, does not reach on its own.
std::vector<std::string> CodePageCaseSpellings(std::string_view name);

// Whether DOS can see an entry of this DOS name: not "." or "..", and no byte below 20h,
// no blank, nor any of " * + , / : ; < = > ? [ \ ] |.
bool IsDosVisible(std::string_view dosName);

// Host names and DOS names meet in code page 437. The DOS spelling of a host name that
// is valid UTF-8 is the code page 437 bytes of its characters, or nothing when one of
// them has none; a host name that is not valid UTF-8 is its own DOS spelling.
std::optional<std::string> DosSpelling(std::string_view hostName);
// The name DOS sees for a host entry: its DOS spelling when that is visible.
std::optional<std::string> VisibleDosName(std::string_view hostName);
// The same, folded (FoldName): the key of the entry among its directory's names.
std::optional<std::string> FoldedDosName(std::string_view hostName);
// The host spelling of a name made from DOS: bytes from 80h up as their characters in
// UTF-8, every other byte as it is.
std::string HostSpelling(std::string_view dosName);

// A component as DOS looks it up: blanks at the end of its base name or of its extension
// do not count, nor does a dot with nothing after it ("KV  ", "KV." and "KV" are one
// name). "." and ".." stay as they are.
std::string LookupForm(std::string_view component);
// The same into form, which keeps its storage from call to call (component is no piece
// of it).
void LookupFormInto(std::string_view component, std::string& form);

bool HasWildcard(std::string_view name);
constexpr std::string_view WithoutTrailingBlanks(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// The 11-byte form a directory search compares: an 8-byte base and a 3-byte extension,
// filled with blanks, letters in capitals. In a pattern "*" fills the rest of its part
// with "?", and characters past the 8th of a base or the 3rd of an extension are dropped.
std::string SearchForm(std::string_view pattern);
// The same form of a DOS name that has the 8.3 shape (a base of 1 to 8 bytes, then
// optionally a dot and 1 to 3 bytes); nothing for any other name, which no pattern reaches.
std::optional<std::string> ShortForm(std::string_view dosName);
// "?" in the pattern matches any byte, a blank of the padding included.
bool MatchesSearchForm(std::string_view pattern, std::string_view shortForm);

enum class DeviceName { kNone, kNull, kConsole, kUnprovided };
// NUL and CON (any case, any extension) are the host's devices; AUX, PRN, COM1-COM4,
// LPT1-LPT3 and CLOCK$ are DOS devices the host does not provide.
DeviceName DeviceNamed(std::string_view component);

struct DosPath {
  std::optional<int> drive;                   // 0 = A:; nothing: the current drive
  bool driveValid = true;                     // false for a drive "letter" that is no letter
  bool fromRoot = false;                      // a separator follows the drive
  std::vector<std::string_view> directories;  // empty components already skipped
  std::string_view name;                      // the last component; empty after a separator
};

// "\" and "/" both separate. "." and ".." are left to the caller.
DosPath SplitDosPath(std::string_view path);

constexpr bool IsDosSeparator(char c) {
  return c == '\\' || c == '/';
}
// The part of a DOS path up to and including its last separator, else its drive ("X:"),
// else nothing.
std::string_view DosDirectoryPart(std::string_view dosPath);
// A name in a DOS directory: a "\" between them unless the directory is empty or ends
// in a separator or a drive's colon.
std::string JoinDosPath(std::string_view directory, std::string_view name);

}  // namespace korvan::host
