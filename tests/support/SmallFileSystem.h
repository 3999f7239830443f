#pragma once
// A tiny file system of its own for a test: a tmpfs of a given size and inode count,
// mounted on a fresh directory. Only root can mount; elsewhere mounted() is false and the
// test falls back or skips.

#include <cstddef>
#include <filesystem>

#include "tests/support/TempDir.h"

namespace korvan::test {

class SmallFileSystem {
 public:
  SmallFileSystem(std::size_t bytes, std::size_t inodes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  // Makes it read-only; false when that fails.
  bool RemountReadOnly();

 private:
  TempDir dir_;
  bool mounted_ = false;
};

}  // namespace korvan::test
