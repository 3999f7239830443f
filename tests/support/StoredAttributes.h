#pragma once
// DOS attributes stored on test files the way Samba stores them for its clients, in the
// user.DOSATTRIB extended attribute (the temporary directories lie on a file system that
// keeps user extended attributes).

#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Process.h"

namespace korvan::test {

inline constexpr std::uint8_t kStoredReadOnly = 0x01;
inline constexpr std::uint8_t kStoredHidden = 0x02;
inline constexpr std::uint8_t kStoredSystem = 0x04;

inline void SetAttributeValue(const std::filesystem::path& path, const std::string& name,
                              const std::vector<std::uint8_t>& value) {
  if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
    throw std::runtime_error("setxattr " + name + " on " + path.string());
  }
}

// The old form: "0x" and the attributes in hexadecimal.
inline void StoreHexAttributes(const std::filesystem::path& path, std::uint8_t bits) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  if (bits >= 0x10) text += kDigits[bits >> 4];
  text += kDigits[bits & 15];
  SetAttributeValue(path, "user.DOSATTRIB", std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The binary form, as Samba 4.17 writes it after "setmode FILE +h" from a client: version
// 5 at offset 2, the attributes at offset 12, then a time.
inline std::vector<std::uint8_t> SambaBinaryValue(std::uint8_t bits, std::uint8_t version = 5) {
  return {0x00, 0x00, version, 0x00, 0x05, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00,
          bits, 0x00, 0x00,    0x00, 0x3c, 0x1a, 0x55, 0x9e, 0x7a, 0x6b, 0xd9, 0x01};
}

inline void StoreSambaAttributes(const std::filesystem::path& path, std::uint8_t bits) {
  SetAttributeValue(path, "user.DOSATTRIB", SambaBinaryValue(bits));
}

// Marks a file as an operator would, with setfattr of Debian's attr package: value is
// setfattr's own notation ("0x2" in quotes is the text 0x2; unquoted, 0x... is bytes).
inline void MarkWithSetfattr(const std::filesystem::path& path, const std::string& value) {
  const RunResult run =
      RunProgram("/usr/bin/setfattr", {"-n", "user.DOSATTRIB", "-v", value, path.string()});
  if (run.exitCode != 0) throw std::runtime_error("setfattr: " + run.errors);
}

}  // namespace korvan::test
