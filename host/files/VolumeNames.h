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

#include "host/files/NameRules.h"

namespace korvan::host {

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
  // The same, for a device on which the directory open as descriptor (or named by
  // hostPath) lies: a device new to it is first asked its file system (statfs), and only
  // a FAT volume the kernel mounts, whose rules its mount's options tell, is looked up in
  // the mount table.
  const NameRules& Of(std::uint64_t device, int descriptor);
  const NameRules& Of(std::uint64_t device, const std::string& hostPath);
  // The folded DOS name of an entry of a host directory by the rules of its volume (on a
  // FAT volume the kernel mounts, its short name); nothing for one DOS cannot see.
  std::optional<std::string> FoldedNameIn(const std::string& directory, std::string_view hostName);

 private:
  // fileSystemType: what statfs told (f_type), or 0 when it was not asked or failed.
  const NameRules& Learn(std::uint64_t device, long fileSystemType);

  std::unordered_map<std::uint64_t, NameRules> rules_;
};

}  // namespace korvan::host
