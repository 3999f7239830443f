/*
 * Finds the read-only, hidden and system bits stored for a file, by path or by open descriptor.
 * Read and ReadOpen take the same way: DeviceOf gives the device's state and judges its file
 * system at the first visit, then a FAT or exFAT volume is asked through ReadFat, and what that
 * leaves unanswered goes to ReadWith, which tries the extended attributes in turn. The two readers
 * differ only in the getter they hand on. What a device turns out not to keep is noted in its
 * unkept mask, which later reads consult to save calls. The decoders yield whole numbers; the
 * readers cut them down to kDosBits.
 */
#include "host/files/StoredAttributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "host/files/FileFacts.h"
#include "host/files/FileSystemKinds.h"
#include "host/system/Descriptor.h"

namespace korvan::host {

namespace {

constexpr const char* kSambaName = "user.DOSATTRIB";
constexpr const char* kNtfsName = "system.ntfs_attrib_be";
constexpr const char* kNtfsHostOrderName = "system.ntfs_attrib";
// The kinds are single bits, since a device's unkept mask holds several of them at once.
constexpr std::uint8_t kSambaKind = 1;
constexpr std::uint8_t kNtfsKind = 2;
constexpr std::uint8_t kNtfsHostOrderKind = 4;
constexpr std::uint8_t kFatKind = 8;

// The file systems that keep attributes of their own (statfs f_type).
constexpr std::uint8_t kUnjudged = 0;
// The judged values start above kUnjudged, the value a new Device begins with: a judged state of 0
// would have DeviceOf call statfs again at each read.
constexpr std::uint8_t kFat = 1;
constexpr std::uint8_t kExfat = 2;
constexpr std::uint8_t kNtfs3 = 3;
constexpr std::uint8_t kOtherFileSystem = 4;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfs3Magic = 0x7366746e;

std::uint8_t KindOf(const struct statfs& facts) {
  switch (facts.f_type) {
    case kMsdosMagic:
      return kFat;
    case kExfatMagic:
      return kExfat;
    case kNtfs3Magic:
      return kNtfs3;
    default:
      return kOtherFileSystem;
  }
}

// The errors by which a file system says it has no such ioctl.
bool LacksIoctl(int error) {
  return error == ENOTTY || error == EINVAL || error == ENOTSUP;
}
constexpr std::uint8_t kDosBits = attribute::kReadOnly | attribute::kHidden | attribute::kSystem;
// Longer than any encoding Samba writes; a longer value holds no attributes known here.
constexpr std::size_t kValueRoom = 256;

constexpr std::size_t kVersionOffset = 2;
constexpr std::size_t kAttributesOffset = 12;

// The caller makes sure that at + 3 lies within bytes. Each byte is widened before its shift, as a
// byte of 80h or more shifted by 24 would not fit a signed int.
std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Reads digits of either case up to a NUL or the end. The digits "22" give 2 * 16 + 2 = 34 (22h),
// of which kDosBits later keeps only hidden (02h).
std::optional<std::uint32_t> Hexadecimal(std::span<const std::uint8_t> digits) {
  std::uint64_t number = 0;
  bool any = false;
  for (const std::uint8_t digit : digits) {
    if (digit == 0) break;
    std::uint32_t value = 0;
    if (digit >= '0' && digit <= '9') {
      value = digit - '0';
    } else if (digit >= 'a' && digit <= 'f') {
      value = digit - 'a' + 10;
    } else if (digit >= 'A' && digit <= 'F') {
      value = digit - 'A' + 10;
    } else {
      return std::nullopt;
    }
    number = number * 16 + value;
    // Tested after each digit, so the 64-bit number cannot overflow however long the text is, and
    // leading zeros do no harm.
    if (number > 0xFFFF'FFFFu) return std::nullopt;
    any = true;
  }
  // A bare "0x" holds no attributes, which is not the same as attributes of 0: on nothing,
  // ReadWith goes on to the NTFS attribute.
  if (!any) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

// A FAT volume answers through the ioctl, and keeps no extended attributes at all.
bool AsksFat(std::uint8_t fileSystem, std::uint8_t unkept) {
  return (fileSystem == kFat || fileSystem == kExfat) && (unkept & kFatKind) == 0;
}

}  // namespace

std::optional<std::uint32_t> DecodeDosAttrib(std::span<const std::uint8_t> value) {
  if (value.size() >= 2 && value[0] == '0' && value[1] == 'x') return Hexadecimal(value.subspan(2));
  // At least 12 + 4 = 16 bytes, which covers the version at offset 2 as well as the number read
  // last.
  if (value.size() < kAttributesOffset + 4) return std::nullopt;
  const unsigned version = value[kVersionOffset] | static_cast<unsigned>(value[kVersionOffset + 1])
                                                       << 8;
  if (version < 3 || version > 5) return std::nullopt;
  return LittleEndian32(value, kAttributesOffset);
}

std::optional<std::uint32_t> DecodeNtfsAttrib(std::span<const std::uint8_t> value) {
  if (value.size() != 4) return std::nullopt;
  return static_cast<std::uint32_t>(value[0]) << 24 | static_cast<std::uint32_t>(value[1]) << 16 |
         static_cast<std::uint32_t>(value[2]) << 8 | static_cast<std::uint32_t>(value[3]);
}

// The lock is held while judge runs, so a device is judged once even when two threads meet it
// together. The reference outlives the lock because the map's elements stay in place; fileSystem
// may then be read without the lock, as it was written before the caller got through here and does
// not change again.
template <typename Judge>
StoredAttributes::Device& StoredAttributes::DeviceOf(std::uint64_t device, Judge judge) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Device& state = devices_[device];
  if (state.fileSystem == kUnjudged) {
    struct statfs facts {};
    const bool judged = judge(facts) == 0;
    // A statfs that fails is settled as another file system too, and is not tried again for this
    // device.
    state.fileSystem = judged ? KindOf(facts) : kOtherFileSystem;
    const bool linuxOwn = judged && IsLinuxOwnFileSystem(static_cast<long>(facts.f_type));
    // These file systems have no NTFS attributes, so marking both kinds now spares each device a
    // call that could only be refused.
    if (linuxOwn) state.unkept |= kNtfsKind | kNtfsHostOrderKind;
    state.keepsOpen = linuxOwn;
  }
  return state;
}

// Looks the device up without adding it: one that no read has judged yet gives false and leaves no
// empty state behind.
bool StoredAttributes::MayKeepOpen(std::uint64_t device) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = devices_.find(device);
  return found != devices_.end() && found->second.keepsOpen;
}

std::uint8_t StoredAttributes::ReadFat(Device& device, int descriptor) {
  reads_.fetch_add(1, std::memory_order_relaxed);
  __u32 bits = 0;
  if (::ioctl(descriptor, FAT_IOCTL_GET_ATTRIBUTES, &bits) == 0) {
    return static_cast<std::uint8_t>(bits & kDosBits);
  }
  // Only an error that speaks for the whole driver is remembered. Any other failure gives 0 for
  // this file, and the next file is asked again.
  if (LacksIoctl(errno)) device.unkept.fetch_or(kFatKind, std::memory_order_relaxed);
  return 0;
}

std::uint8_t StoredAttributes::Read(const std::string& hostPath, std::uint64_t device) {
  Device& state =
      DeviceOf(device, [&](struct statfs& facts) { return ::statfs(hostPath.c_str(), &facts); });
  if (AsksFat(state.fileSystem, state.unkept.load(std::memory_order_relaxed))) {
    const Descriptor file(
        ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return 0;
    const std::uint8_t bits = ReadFat(state, file.get());
    // ReadFat gives 0 both for a file with no bits set and for a driver without the ioctl, so the
    // mask is looked at again to tell them apart. On FAT the answer stands either way; on exFAT a
    // missing ioctl leads on to the extended attributes.
    if (state.fileSystem == kFat ||
        (state.unkept.load(std::memory_order_relaxed) & kFatKind) == 0) {
      return bits;
    }
  }
  return ReadWith(state, [&](const char* name, void* into, std::size_t room) {
    return ::getxattr(hostPath.c_str(), name, into, room);
  });
}

std::uint8_t StoredAttributes::ReadOpen(int descriptor, std::uint64_t device) {
  Device& state =
      DeviceOf(device, [&](struct statfs& facts) { return ::fstatfs(descriptor, &facts); });
  if (AsksFat(state.fileSystem, state.unkept.load(std::memory_order_relaxed))) {
    const std::uint8_t bits = ReadFat(state, descriptor);
    if (state.fileSystem == kFat ||
        (state.unkept.load(std::memory_order_relaxed) & kFatKind) == 0) {
      return bits;
    }
  }
  return ReadWith(state, [&](const char* name, void* into, std::size_t room) {
    return ::fgetxattr(descriptor, name, into, room);
  });
}

// get is getxattr or fgetxattr with the file already bound. Each value is a view into room, which
// the next ask overwrites, so a value has to be decoded before another is asked for.
template <typename Get>
std::uint8_t StoredAttributes::ReadWith(Device& device, Get get) {
  // A FAT volume comes here once its ioctl is known to be missing, and has nothing else to ask.
  if (device.fileSystem == kFat) return 0;
  std::atomic<std::uint8_t>& unkept = device.unkept;
  std::array<std::uint8_t, kValueRoom> room{};
  int refusal = 0;
  const auto ask = [&](const char* name, std::uint8_t kind) -> std::span<const std::uint8_t> {
    refusal = 0;
    if ((unkept.load(std::memory_order_relaxed) & kind) != 0) return {};
    reads_.fetch_add(1, std::memory_order_relaxed);
    const ssize_t length = get(name, room.data(), room.size());
    if (length >= 0) {
      return std::span<const std::uint8_t>(room.data(), static_cast<std::size_t>(length));
    }
    // A value longer than room is refused as well (ERANGE) and counts as none for this file; only
    // ENOTSUP rules the kind out for the device.
    refusal = errno;
    if (errno == ENOTSUP) unkept.fetch_or(kind, std::memory_order_relaxed);
    return {};
  };
  std::span<const std::uint8_t> value = ask(kSambaName, kSambaKind);
  if (!value.empty()) {
    // A Samba value that cannot be decoded does not end the search, but one that decodes to 0
    // does: the NTFS attribute is then not asked.
    if (const std::optional<std::uint32_t> bits = DecodeDosAttrib(value)) {
      return static_cast<std::uint8_t>(*bits & kDosBits);
    }
  }
  value = ask(kNtfsName, kNtfsKind);
  if (!value.empty()) {
    if (const std::optional<std::uint32_t> bits = DecodeNtfsAttrib(value)) {
      return static_cast<std::uint8_t>(*bits & kDosBits);
    }
  }
  // The kernel's ntfs3 before Linux 6.2 offers the number in the host's byte order only.
  if (device.fileSystem == kNtfs3 && (refusal == ENODATA || refusal == ENOTSUP)) {
    value = ask(kNtfsHostOrderName, kNtfsHostOrderKind);
    if (value.size() == 4) {
      std::uint32_t bits = 0;
      // Copied rather than cast, as room is a byte array with no promise of alignment; the copy
      // also keeps the host's byte order.
      std::memcpy(&bits, value.data(), sizeof bits);
      return static_cast<std::uint8_t>(bits & kDosBits);
    }
  }
  return 0;
}

}  // namespace korvan::host
