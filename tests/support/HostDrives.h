#pragma once
// A host file system for the tests: D: on a fresh temporary directory, which is also the
// current directory, and A: on a directory that does not exist (a drive not ready).

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/files/FileSystem.h"
#include "tests/support/TempDir.h"

namespace korvan::test {

class HostDrives {
 public:
  explicit HostDrives(host::DosVersion version = {})
      : files(host::DriveMap(
                  host::Environment({}, {"KORVAN_DRIVE_D=" + dir.path().string(),
                                         "KORVAN_DRIVE_A=" + (dir / "no-floppy").string()}),
                  dir.path().string()),
              version) {}

  TempDir dir;
  host::FileSystem files;
};

// Everything the file has from its position on.
inline std::string ReadRest(host::OpenFile& file) {
  std::string bytes;
  std::vector<std::uint8_t> block(64);
  for (;;) {
    host::Result<std::size_t> count = file.Read(block);
    if (!count.ok() || count.value() == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(block.data()), count.value());
  }
}

// chmod: adds and removes mode bits.
inline void ChangeMode(const std::filesystem::path& path, mode_t add, mode_t remove = 0) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  ::chmod(path.c_str(), (status.st_mode | add) & ~remove & 07777);
}

}  // namespace korvan::test
