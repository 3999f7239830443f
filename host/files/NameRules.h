#pragma once
// How the names of a volume meet DOS names: the character set they are spelled in and
// whether the volume keeps short names, and the spellings of a name under those rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::host {

// The character sets a FAT mount may show its names in that are known here. Any other
// is read by the rules of UTF-8.
// kLatin9 is iso8859-15: Latin-1 with eight characters replaced (the euro sign and
// seven letters), none of them in code page 437, nor the two it replaces that are.
enum class NameCharset : std::uint8_t { kUtf8, kLatin1, kLatin9, kCp437 };

// How the names of one volume meet DOS names.
struct NameRules {
  NameCharset charset = NameCharset::kUtf8;
  // A FAT volume the kernel mounts: the DOS name of an entry is its short name.
  bool shortNames = false;
  // vfat rather than msdos: entries may have long names too.
  bool longNames = false;
  // The mount named a character set that has no table here (its name, for a note).
  std::string unknownCharset;
  // A read of a directory fills the room it is given as far as the entries go (Linux's
  // own file systems): one that leaves room for another entry has reached the end.
  bool readsWhole = false;
  bool operator==(const NameRules&) const = default;
};

// The DOS spelling (code page 437) of a host name in a character set, or nothing when a
// character of it has no byte in code page 437. UTF-8: as DosSpelling.
std::optional<std::string> DosSpellingIn(std::string_view hostName, NameCharset charset);
// The host spelling of a DOS name in a character set, or nothing when a byte of it has
// no character there. UTF-8: as HostSpelling.
std::optional<std::string> HostSpellingIn(std::string_view dosName, NameCharset charset);

// The host name under which a file moved into a directory of these rules keeps its DOS
// name; nothing when the name cannot be spelled there. On a FAT volume the name is the
// DOS name in capitals (a short name of capitals and no long name is what the kernel
// makes of it); elsewhere a name of plain ASCII keeps the source's own spelling.
std::optional<std::string> MovedHostName(std::string_view dosName, std::string_view sourceHostName,
                                         const NameRules& rules);

}  // namespace korvan::host
