#include "tests/support/SmallFileSystem.h"

#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace korvan::test {

SmallFileSystem::SmallFileSystem(std::size_t bytes, std::size_t inodes)
    : SmallFileSystem(bytes, inodes, {}) {}

SmallFileSystem::SmallFileSystem(std::size_t bytes, std::size_t inodes,
                                 const std::filesystem::path& at) {
  if (at.empty()) {
    own_.emplace();
    at_ = own_->path();
  } else {
    at_ = at;
  }
  if (::geteuid() != 0) return;
  const std::string options =
      "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes) + ",mode=0755";
  mounted_ = ::mount("korvan-test", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::RemountReadOnly() {
  return mounted_ && ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

ReadOnlyBindMount::ReadOnlyBindMount(const std::filesystem::path& dir) : at_(dir) {
  if (::geteuid() != 0) return;
  bound_ = ::mount(at_.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  readOnly_ = bound_ && ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                                nullptr) == 0;
}

ReadOnlyBindMount::~ReadOnlyBindMount() {
  if (bound_) ::umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace korvan::test
