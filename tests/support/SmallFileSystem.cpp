/*
 * Mounts a tmpfs on a fresh directory, with mounted_ gating both the remount and the unmount.
 */
#include "tests/support/SmallFileSystem.h"

#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace korvan::test {

SmallFileSystem::SmallFileSystem(std::size_t bytes, std::size_t inodes) {
  if (::geteuid() != 0) return;
  const std::string options =
      "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes) + ",mode=0755";
  mounted_ = ::mount("korvan-test", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// The body runs before dir_ is destroyed, so the directory is already uncovered when TempDir
// removes it.
SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

bool SmallFileSystem::RemountReadOnly() {
  return mounted_ &&
         ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace korvan::test
