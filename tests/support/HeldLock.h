#pragma once
// A whole-file lock held by another program: the util-linux flock command, started on
// the file and kept running until the object goes.

#include <sys/types.h>

#include <filesystem>

namespace korvan::test {

class HeldLock {
 public:
  // Returns once flock holds the lock (exclusive, or shared).
  explicit HeldLock(const std::filesystem::path& file, bool exclusive = true);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  // The flock command's process, which holds the lock.
  pid_t pid() const { return group_; }

 private:
  pid_t group_ = -1;
};

}  // namespace korvan::test
