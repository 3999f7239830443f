/*
 * Learns how a mounted volume spells its file names and turns names between the host's spelling
 * and code page 437 accordingly. The Of overloads answer from rules_, one entry for each device; a
 * device not met before goes to Learn, which judges by the statfs type or, for FAT and unknown
 * types, reads the mount table through FindMount and RulesOfMount. The character set found there
 * steers DosSpellingIn and HostSpellingIn. FoldedNameIn builds on all of this, and on vfat also
 * lists the directory for the short name that the volume keeps beside a long one.
 */
#include "host/files/VolumeNames.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/files/DosName.h"
#include "host/files/FileSystemKinds.h"
#include "host/system/Descriptor.h"
#include "host/text/Cp437.h"

namespace korvan::host {

namespace {

// Splits at spaces; several in a row make no empty fields. The fields are views into line and last
// only as long as its text does.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// The cast matters: where plain char is signed, a byte of 80h or more is negative and would fail
// the comparison.
bool HasHighBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The bytes where iso8859-15 differs from iso8859-1.
bool Latin9Differs(unsigned char byte) {
  switch (byte) {
    case 0xA4:
    case 0xA6:
    case 0xA8:
    case 0xB4:
    case 0xB8:
    case 0xBC:
    case 0xBD:
    case 0xBE:
      return true;
    default:
      return false;
  }
}

// The code point of a character of one to three bytes of UTF-8 (the glyphs of code page
// 437 need no more), or nothing.
std::optional<std::uint32_t> CodePoint(std::string_view utf8) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(utf8[at]); };
  if (utf8.size() == 1 && byte(0) < 0x80) return byte(0);
  // The bytes C3h A9h give 3 << 6 | 29h = E9h. Lead and continuation bytes are not checked, so the
  // text must be well-formed UTF-8.
  if (utf8.size() == 2) return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
  if (utf8.size() == 3) return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
  return std::nullopt;
}

}  // namespace

// The third field of a mountinfo line is the device as major:minor in decimal, such as 8:17. A
// device mounted in several places has several lines, and the last usable one is returned.
std::optional<MountEntry> FindMount(std::string_view mountInfo, std::uint64_t device) {
  const std::string wanted = std::to_string(major(static_cast<dev_t>(device))) + ":" +
                             std::to_string(minor(static_cast<dev_t>(device)));
  std::optional<MountEntry> found;
  while (!mountInfo.empty()) {
    const std::size_t end = std::min(mountInfo.find('\n'), mountInfo.size());
    const std::vector<std::string_view> fields = Fields(mountInfo.substr(0, end));
    // The bound lets a last line without a newline empty the view and end the loop.
    mountInfo.remove_prefix(std::min(end + 1, mountInfo.size()));
    if (fields.size() < 3 || fields[2] != wanted) continue;
    // The optional fields end at a lone "-"; the file system type, the source and the
    // file system's options follow.
    const auto separator = std::find(fields.begin() + 3, fields.end(), "-");
    // At least the type must follow the separator. In "- vfat /dev/sdb1 rw,utf8" the type is
    // separator[1] and the options are separator[3]; a line without options still counts, with
    // superOptions left empty.
    if (separator == fields.end() || fields.end() - separator < 2) continue;
    MountEntry entry;
    entry.fileSystemType = std::string(separator[1]);
    if (fields.end() - separator >= 4) entry.superOptions = std::string(separator[3]);
    found = std::move(entry);
  }
  return found;
}

// Nothing when the option is absent, an empty string when it stands without a value. In
// "rw,iocharset=cp437,utf8", iocharset gives "cp437" and utf8 gives "". When an option is
// repeated, the last one counts.
std::optional<std::string> MountOption(std::string_view options, std::string_view name) {
  std::optional<std::string> value;
  while (!options.empty()) {
    const std::size_t end = std::min(options.find(','), options.size());
    const std::string_view option = options.substr(0, end);
    options.remove_prefix(std::min(end + 1, options.size()));
    if (option == name) {
      value = std::string();
    } else if (option.size() > name.size() && option.substr(0, name.size()) == name &&
               option[name.size()] == '=') {
      value = std::string(option.substr(name.size() + 1));
    }
  }
  return value;
}

NameRules RulesOfMount(const MountEntry& mount) {
  NameRules rules;
  const std::string& type = mount.fileSystemType;
  rules.readsWhole = type == "ext2" || type == "ext3" || type == "ext4" || type == "tmpfs" ||
                     type == "xfs" || type == "btrfs";
  const bool vfat = mount.fileSystemType == "vfat";
  // Other file systems keep the default rules apart from readsWhole.
  if (!vfat && mount.fileSystemType != "msdos") return rules;
  rules.shortNames = true;
  rules.longNames = vfat;
  // msdos shows the bytes of the short names themselves, and takes no character set.
  if (!vfat) {
    rules.charset = NameCharset::kCp437;
    return rules;
  }
  const std::optional<std::string> utf8 = MountOption(mount.superOptions, "utf8");
  // A mount that lists no iocharset is taken to use iso8859-1.
  std::string charset = MountOption(mount.superOptions, "iocharset").value_or("iso8859-1");
  // The utf8 option outranks iocharset, whether it stands bare or with a value that means yes.
  // With utf8=0 the character set decides.
  if ((utf8 && (utf8->empty() || *utf8 == "1" || *utf8 == "yes" || *utf8 == "true")) ||
      charset == "utf8") {
    rules.charset = NameCharset::kUtf8;
  } else if (charset == "iso8859-1") {
    rules.charset = NameCharset::kLatin1;
  } else if (charset == "iso8859-15") {
    rules.charset = NameCharset::kLatin9;
  } else if (charset == "cp437") {
    rules.charset = NameCharset::kCp437;
  } else {
    // A character set not known here is treated as UTF-8, and its name is kept in the rules.
    rules.charset = NameCharset::kUtf8;
    rules.unknownCharset = std::move(charset);
  }
  return rules;
}

// Gives nothing as soon as one character has no place in code page 437; a name is not converted in
// part. Plain ASCII names and volumes that already show code page 437 pass through unchanged.
std::optional<std::string> DosSpellingIn(std::string_view hostName, NameCharset charset) {
  if (charset == NameCharset::kUtf8) return DosSpelling(hostName);
  if (charset == NameCharset::kCp437 || !HasHighBytes(hostName)) return std::string(hostName);
  std::string spelling;
  spelling.reserve(hostName.size());
  for (const char c : hostName) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      spelling.push_back(c);
      continue;
    }
    // The Latin-1 byte is the code point itself; the characters iso8859-15 has instead
    // are none of code page 437's.
    if (charset == NameCharset::kLatin9 && Latin9Differs(byte)) return std::nullopt;
    // Builds the two UTF-8 bytes of a code point from 80h to FFh, the form Cp437HighByte takes.
    // E9h becomes C3h A9h, which code page 437 has at 82h.
    const char utf8[2] = {static_cast<char>(0xC0 | byte >> 6),
                          static_cast<char>(0x80 | (byte & 0x3F))};
    const std::optional<std::uint8_t> dos = Cp437HighByte(std::string_view(utf8, 2));
    if (!dos) return std::nullopt;
    spelling.push_back(static_cast<char>(*dos));
  }
  return spelling;
}

// The way back from DosSpellingIn, by way of the glyph's code point. It too gives nothing when the
// volume's character set lacks one of the characters.
std::optional<std::string> HostSpellingIn(std::string_view dosName, NameCharset charset) {
  if (charset == NameCharset::kUtf8) return HostSpelling(dosName);
  if (charset == NameCharset::kCp437 || !HasHighBytes(dosName)) return std::string(dosName);
  std::string spelling;
  spelling.reserve(dosName.size());
  for (const char c : dosName) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      spelling.push_back(c);
      continue;
    }
    const std::optional<std::uint32_t> point = CodePoint(Cp437Glyph(byte));
    // Only 80h to FFh fit a single Latin-1 byte: the line-drawing glyph at C4h is U+2500 and has
    // no spelling there.
    if (!point || *point < 0x80 || *point > 0xFF) return std::nullopt;
    // The one-half sign is U+00BD, but in iso8859-15 the byte BDh is another letter, so writing it
    // would change the name.
    if (charset == NameCharset::kLatin9 && Latin9Differs(static_cast<unsigned char>(*point))) {
      return std::nullopt;
    }
    spelling.push_back(static_cast<char>(*point));
  }
  return spelling;
}

std::optional<std::string> MovedHostName(std::string_view dosName, std::string_view sourceHostName,
                                         const NameRules& rules) {
  // On a volume with short names, a name that has the short form is written folded, whatever the
  // case of the source's name.
  if (rules.shortNames && ShortForm(dosName)) {
    return HostSpellingIn(FoldName(dosName), rules.charset);
  }
  // Elsewhere a move that changes no more than the case keeps the source's own spelling. Names
  // with high bytes are left out, as dosName is in code page 437 and sourceHostName in the host's
  // character set, so their bytes cannot be compared.
  if (!HasHighBytes(dosName) && FoldName(sourceHostName) == FoldName(dosName)) {
    return std::string(sourceHostName);
  }
  return HostSpellingIn(dosName, rules.charset);
}

// Maps each entry's host name to its short name. Reading starts where the descriptor stands, and
// the descriptor is rewound afterwards. An error other than EINTR ends the listing with what was
// gathered so far, which is nothing at all where the file system lacks the ioctl.
std::unordered_map<std::string, std::string> ReadShortNames(int directory) {
  std::unordered_map<std::string, std::string> names;
  struct __fat_dirent both[2]{};
  for (;;) {
    const int got = ::ioctl(directory, VFAT_IOCTL_READDIR_BOTH, both);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::string shortName(both[0].d_name, both[0].d_reclen);
    if (shortName == "." || shortName == "..") continue;
    // The first record holds the short name, the second the long one; a long name of length 0
    // means that the entry has only its short name, which then serves as both.
    std::string hostName =
        both[1].d_reclen == 0 ? shortName : std::string(both[1].d_name, both[1].d_reclen);
    names.emplace(std::move(hostName), std::move(shortName));
  }
  ::lseek(directory, 0, SEEK_SET);
  return names;
}

// The form in which short names are compared: first brought to code page 437, then folded. A name
// that DOS could not show has no key.
std::optional<std::string> ShortNameKey(std::string_view shortName, const NameRules& rules) {
  std::optional<std::string> dos = DosSpellingIn(shortName, rules.charset);
  if (!dos || !IsDosVisible(*dos)) return std::nullopt;
  return FoldName(*dos);
}

std::optional<std::string> VolumeNames::FoldedNameIn(const std::string& directory,
                                                     std::string_view hostName) {
  struct stat status {};
  // When the directory cannot be looked at, or cannot be opened further down, the name is folded
  // from its host spelling alone, as on a volume without short names.
  if (::stat(directory.c_str(), &status) != 0) return FoldedDosName(hostName);
  const NameRules& rules = Of(static_cast<std::uint64_t>(status.st_dev), directory);
  if (!rules.shortNames) return FoldedDosName(hostName);
  // Without long names the host name is itself the short name, and no listing is needed.
  if (!rules.longNames) return ShortNameKey(hostName, rules);
  const Descriptor listing(
      ::open(directory.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
  if (listing.get() < 0) return FoldedDosName(hostName);
  const std::unordered_map<std::string, std::string> shortNames = ReadShortNames(listing.get());
  // The exact spelling is tried first, as a plain lookup; only a miss costs the walk over the
  // whole listing.
  const auto found = shortNames.find(std::string(hostName));
  if (found != shortNames.end()) return ShortNameKey(found->second, rules);
  // The volume compares names without regard to case, so the path may spell the entry
  // otherwise than the listing shows it (BBS for bbs under shortname=lower).
  const std::string folded = FoldName(hostName);
  for (const auto& [listed, shortName] : shortNames) {
    if (FoldName(listed) == folded) return ShortNameKey(shortName, rules);
  }
  // The listing has no such entry, so there is no short name to give.
  return std::nullopt;
}

// With neither descriptor nor path there is no statfs to ask: type 0 stands for unknown and sends
// Learn to the mount table.
const NameRules& VolumeNames::Of(std::uint64_t device) {
  const auto known = rules_.find(device);
  return known != rules_.end() ? known->second : Learn(device, 0);
}

// statfs is called only for a device not met before. If it fails, the type is 0 and the mount
// table decides.
const NameRules& VolumeNames::Of(std::uint64_t device, int descriptor) {
  const auto known = rules_.find(device);
  if (known != rules_.end()) return known->second;
  struct statfs facts {};
  return Learn(device, ::fstatfs(descriptor, &facts) == 0 ? static_cast<long>(facts.f_type) : 0);
}

const NameRules& VolumeNames::Of(std::uint64_t device, const std::string& hostPath) {
  const auto known = rules_.find(device);
  if (known != rules_.end()) return known->second;
  struct statfs facts {};
  return Learn(device,
               ::statfs(hostPath.c_str(), &facts) == 0 ? static_cast<long>(facts.f_type) : 0);
}

// Whatever is found is stored, the default rules after a failure included, so a device is learnt
// once and later calls to Of get the stored entry.
const NameRules& VolumeNames::Learn(std::uint64_t device, long fileSystemType) {
  NameRules rules;
  // Reading the mount table costs the kernel a walk of every mount, about a tenth of a
  // millisecond: only a FAT volume needs its mount's options.
  if (fileSystemType != 0 && fileSystemType != kMsdosMagic) {
    // The type alone settles these file systems; all other rules keep their defaults.
    rules.readsWhole = IsLinuxOwnFileSystem(fileSystemType);
    return rules_.emplace(device, std::move(rules)).first->second;
  }
  // A mount table that cannot be read leaves the device with the rules of UTF-8.
  std::string text;
  const Descriptor file(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  char block[8192];
  for (;;) {
    // A file that did not open reads as empty, so the loop ends at once and FindMount finds
    // nothing.
    const ssize_t got = file.get() < 0 ? 0 : ::read(file.get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    // A table cut short by an error is dropped whole, since the device's last line, the one that
    // counts, might be missing from it.
    if (got < 0) text.clear();
    if (got <= 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  if (const std::optional<MountEntry> mount = FindMount(text, device)) rules = RulesOfMount(*mount);
  return rules_.emplace(device, std::move(rules)).first->second;
}

}  // namespace korvan::host
