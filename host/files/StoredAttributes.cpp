#include "host/files/StoredAttributes.h"

#include <sys/xattr.h>

#include <array>
#include <cerrno>

#include "host/files/FileFacts.h"

namespace korvan::host {

namespace {

constexpr const char* kSambaName = "user.DOSATTRIB";
constexpr const char* kNtfsName = "system.ntfs_attrib_be";
constexpr std::uint8_t kSambaKind = 1;
constexpr std::uint8_t kNtfsKind = 2;
constexpr std::uint8_t kDosBits = attribute::kReadOnly | attribute::kHidden | attribute::kSystem;
// Longer than any encoding Samba writes; a longer value holds no attributes known here.
constexpr std::size_t kValueRoom = 256;

constexpr std::size_t kVersionOffset = 2;
constexpr std::size_t kAttributesOffset = 12;

std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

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
    if (number > 0xFFFF'FFFFu) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

}  // namespace

std::optional<std::uint32_t> DecodeDosAttrib(std::span<const std::uint8_t> value) {
  if (value.size() >= 2 && value[0] == '0' && value[1] == 'x') return Hexadecimal(value.subspan(2));
  if (value.size() < kAttributesOffset + 4) return std::nullopt;
  const unsigned version = value[kVersionOffset] | static_cast<unsigned>(value[kVersionOffset + 1]) << 8;
  if (version < 3 || version > 5) return std::nullopt;
  return LittleEndian32(value, kAttributesOffset);
}

std::optional<std::uint32_t> DecodeNtfsAttrib(std::span<const std::uint8_t> value) {
  if (value.size() != 4) return std::nullopt;
  return static_cast<std::uint32_t>(value[0]) << 24 | static_cast<std::uint32_t>(value[1]) << 16 |
         static_cast<std::uint32_t>(value[2]) << 8 | static_cast<std::uint32_t>(value[3]);
}

std::uint8_t StoredAttributes::Read(const std::string& hostPath, std::uint64_t device) {
  return ReadWith(device, [&](const char* name, void* into, std::size_t room) {
    return ::getxattr(hostPath.c_str(), name, into, room);
  });
}

std::uint8_t StoredAttributes::ReadOpen(int descriptor, std::uint64_t device) {
  return ReadWith(device, [&](const char* name, void* into, std::size_t room) {
    return ::fgetxattr(descriptor, name, into, room);
  });
}

template <typename Get>
std::uint8_t StoredAttributes::ReadWith(std::uint64_t device, Get get) {
  std::uint8_t& unkept = unkept_[device];
  std::array<std::uint8_t, kValueRoom> room{};
  const auto ask = [&](const char* name, std::uint8_t kind) -> std::span<const std::uint8_t> {
    if ((unkept & kind) != 0) return {};
    ++reads_;
    const ssize_t length = get(name, room.data(), room.size());
    if (length >= 0) {
      return std::span<const std::uint8_t>(room.data(), static_cast<std::size_t>(length));
    }
    if (errno == ENOTSUP) unkept |= kind;
    return {};
  };
  std::span<const std::uint8_t> value = ask(kSambaName, kSambaKind);
  if (!value.empty()) {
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
  return 0;
}

}  // namespace korvan::host
