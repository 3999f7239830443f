#include "fuzz/names/HeaderDrives.h"

#include <array>

namespace korvan::fuzz {
namespace {

constexpr int kDrives = 26;
constexpr int kMaxDepth = 32;

// Valid directory names of every shape: short, a full 8.3 name, digits, bytes from 80h.
constexpr std::array<std::string_view, 8> kDirectoryNames = {
    "BBS", "FILES", "LONGNAME.EXT", "X", "\x82T\xe9", "12345678.123", "A.B", "$$$"};

// The header byte as a number from 0 to modulus-1, counting from `zero`.
int Counted(char c, char zero, int modulus) {
  const int value = (static_cast<unsigned char>(c) - static_cast<unsigned char>(zero)) % modulus;
  return value < 0 ? value + modulus : value;
}

}  // namespace

HeaderDrives::HeaderDrives(std::string_view header)
    : current_(Counted(header[0], 'A', kDrives)),
      depth_(Counted(header[1], '0', kMaxDepth)),
      last_(Counted(header[2], 'A', kDrives)) {}

std::optional<std::string> HeaderDrives::CurrentDirectory(int drive) const {
  if (!Exists(drive)) return std::nullopt;
  std::string directory;
  for (int level = 0; level < depth_; ++level) {
    if (level > 0) directory += '\\';
    directory += kDirectoryNames[(drive + level) % kDirectoryNames.size()];
  }
  return directory;
}

}  // namespace korvan::fuzz
