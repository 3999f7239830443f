/*
 * Decides whether two paths lead to one file or to equal copies, going from cheap tests to costly
 * ones: path, file identity, size, and only then the bytes.
 */
#include "host/files/SameContents.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/system/Descriptor.h"

namespace korvan::host {

namespace {

// Reads up to size bytes, fewer only at the end of the file; -1 on an error.
ssize_t ReadFully(int descriptor, char* into, std::size_t size) {
  // A single read may return less than asked, so it is repeated until the block is full; SameBytes
  // relies on this to compare equal stretches.
  std::size_t have = 0;
  while (have < size) {
    const ssize_t got = ::read(descriptor, into + have, size - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(have);
}

// Opened without waiting (a fifo put in a file's place never blocks), then read as usual.
Descriptor OpenRegular(const std::string& path, FileStatus& info) {
  Descriptor descriptor(OpenWithoutWaiting(path));
  if (descriptor.get() < 0) return Descriptor();
  // Asked of the open descriptor rather than the path, so the file checked is the one read.
  const std::optional<FileStatus> status = StatusOfDescriptor(descriptor.get());
  if (!status || !status->regular()) return Descriptor();
  info = *status;
  ReadWaiting(descriptor.get());
  return descriptor;
}

}  // namespace

bool SameBytes(int first, int second) {
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<char> a(kBlock);
  std::vector<char> b(kBlock);
  for (;;) {
    const ssize_t gotA = ReadFully(first, a.data(), kBlock);
    const ssize_t gotB = ReadFully(second, b.data(), kBlock);
    // Blocks are short only at the end, so different counts mean different lengths. Two 70000-byte
    // files compare 65536 bytes, then 4464, then end at 0.
    if (gotA < 0 || gotB < 0 || gotA != gotB) return false;
    if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(gotA)) != 0) return false;
    if (gotA == 0) return true;
  }
}

bool HoldSameContents(const std::string& first, const std::string& second) {
  if (first == second) return false;
  FileStatus a;
  FileStatus b;
  const Descriptor one = OpenRegular(first, a);
  if (one.get() < 0) return false;
  const Descriptor two = OpenRegular(second, b);
  if (two.get() < 0) return false;
  if (a.SameFileAs(b)) return true;
  if (a.size != b.size) return false;
  return SameBytes(one.get(), two.get());
}

}  // namespace korvan::host
