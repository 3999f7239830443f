#pragma once
// A host file descriptor owned by one scope: closed on every way out but the ones that
// close it on purpose (Close, which says whether the close succeeded) or hand it on
// (Release).

#include <utility>

#include "host/system/FileStatus.h"

namespace korvan::host {

class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : descriptor_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;

  int get() const { return descriptor_; }
  int Release() { return std::exchange(descriptor_, -1); }
  // 0, or the errno of a failed close.
  int Close();

 private:
  int descriptor_;
};

// Whether an open follows a symbolic link in the last component.
enum class LastLink { kFollowed, kRefused };

// Opens a file that a move or a comparison reads: read-only, not inherited by a child,
// and without waiting, should a fifo stand where a file was. The descriptor, or -1 with
// errno.
int OpenWithoutWaiting(const std::string& path, LastLink link = LastLink::kFollowed);
// The same for an entry of a directory held open, by its name there.
int OpenWithoutWaitingAt(int directory, const char* name);
// Reads of a descriptor that OpenWithoutWaiting opened wait as usual from now on.
void ReadWaiting(int descriptor);

// A regular file held open for reading (opened with OpenWithoutWaiting), with what its
// status told when it was opened: a file that a search has opened for the caller who
// reads it next.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(int descriptor, const FileStatus& info) : descriptor_(descriptor), info_(info) {}

  bool held() const { return descriptor_.get() >= 0; }
  const FileStatus& info() const { return info_; }
  int Release() { return descriptor_.Release(); }

 private:
  Descriptor descriptor_;
  FileStatus info_;
};

// open(2), made again while a signal interrupts it: the descriptor, or -1 with errno.
int OpenRetrying(const char* path, int flags, unsigned mode = 0);

}  // namespace korvan::host
