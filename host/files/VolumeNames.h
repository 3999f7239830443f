#pragma once
// How a volume spells the names of its entries, in the terms DOS names need. Most file
// systems hold names in UTF-8 (DosSpelling and HostSpelling). A FAT volume mounted by the
// kernel (vfat, msdos) spells them in the mount's character set, which its options in
// /proc/self/mountinfo tell, and there the name DOS sees for an entry is the short name
// that the volume keeps for it, not its long name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
  bool operator==(const NameRules&) const = default;
};

// One line of /proc/self/mountinfo, the parts that matter here.
struct MountEntry {
  std::string fileSystemType;  // "vfat", "msdos", "ext4", ...
  std::string superOptions;    // the file system's own options, comma-separated
};

// The mount of the device (major and minor numbers in the form of st_dev) in the text of
// a mountinfo file; the last such line when there are several (the latest mount).
std::optional<MountEntry> FindMount(std::string_view mountInfo, std::uint64_t device);
// The value of an option of a comma-separated list ("iocharset=utf8" gives "utf8" for
// "iocharset"), or nothing; an option given without a value gives an empty string.
std::optional<std::string> MountOption(std::string_view options, std::string_view name);
// The rules of names on a mount: the character set of a vfat mount comes from its "utf8"
// and "iocharset=" options, iso8859-1 (the kernel's default) when neither is given; an
// msdos mount shows the bytes of its short names themselves (code page 437); every other
// file system has the UTF-8 rules.
NameRules RulesOfMount(const MountEntry& mount);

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

// The short names of a vfat directory's entries by their host names (the long name where
// there is one), as the volume keeps them: read with VFAT_IOCTL_READDIR_BOTH from the
// start of an open directory, which is left at its start again. Empty where the ioctl is
// refused.
std::unordered_map<std::string, std::string> ReadShortNames(int directory);
// The key among its directory's names (the folded DOS name) of an entry of a FAT volume
// whose short name, as the mount shows it, is given; nothing for one DOS cannot see.
std::optional<std::string> ShortNameKey(std::string_view shortName, const NameRules& rules);

// The rules of each device's mount, read once for the device from /proc/self/mountinfo.
class VolumeNames {
 public:
  const NameRules& Of(std::uint64_t device);
  // The folded DOS name of an entry of a host directory by the rules of its volume (on a
  // FAT volume the kernel mounts, its short name); nothing for one DOS cannot see.
  std::optional<std::string> FoldedNameIn(const std::string& directory, std::string_view hostName);

 private:
  std::unordered_map<std::uint64_t, NameRules> rules_;
};

}  // namespace korvan::host
