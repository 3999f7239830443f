#pragma once
// A tiny file system of its own for a test: a tmpfs of a given size and inode count,
// mounted on a fresh directory or over a directory the test names. Only root can mount;
// elsewhere mounted() is false and the test falls back or skips. The mount goes when the
// object goes, whatever the test found.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "tests/support/TempDir.h"

namespace korvan::test {

class SmallFileSystem {
 public:
  SmallFileSystem(std::size_t bytes, std::size_t inodes);
  // Over an existing directory, whose contents it hides while it is mounted.
  SmallFileSystem(std::size_t bytes, std::size_t inodes, const std::filesystem::path& at);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return at_; }
  // Makes it read-only; false when that fails.
  bool RemountReadOnly();

 private:
  std::optional<TempDir> own_;
  std::filesystem::path at_;
  bool mounted_ = false;
};

// A directory made read-only in place: bound onto itself and remounted read-only.
class ReadOnlyBindMount {
 public:
  explicit ReadOnlyBindMount(const std::filesystem::path& dir);
  ~ReadOnlyBindMount();
  ReadOnlyBindMount(const ReadOnlyBindMount&) = delete;
  ReadOnlyBindMount& operator=(const ReadOnlyBindMount&) = delete;

  bool mounted() const { return readOnly_; }

 private:
  std::filesystem::path at_;
  bool bound_ = false;
  bool readOnly_ = false;
};

}  // namespace korvan::test
