#pragma once
// A small tree in a temporary directory for the batch harness: drives C: (the current
// directory C:\BBS, with a second batch file), D: (area D:\DOWNLOAD\ABC) and E: (the
// uploads in E:\UPLOAD), and beside them a directory outside every drive. Among the
// uploads are one that this process holds with an exclusive lock (an upload still being
// written) and one whose name a fifo takes in the area. Every input starts from the same
// tree; Entries() tells what the drives hold afterwards.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::fuzz {

// Every entry below the drives by its path from the tree's root ("e/UPLOAD/FOO.ZIP"):
// "=" and a regular file's bytes, or "<directory>", "<fifo>", "<other>".
using TreeEntries = std::map<std::string, std::string>;

inline constexpr std::string_view kHeldUpload = "e/UPLOAD/BUSY.ZIP";

class ScratchTree {
 public:
  ScratchTree();
  ~ScratchTree();
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  // The tree as every input finds it, with the batch in C:\BBS\TEMP.BAT.
  void Reset(std::string_view batch);
  TreeEntries Entries() const;
  // What lies outside the drives: the root's own entries and the outside directory.
  TreeEntries Outside() const;

  std::vector<std::string> DriveSettings() const;
  std::string CurrentDirectory() const { return root_ + "/c/BBS"; }

  // The tree's entries as Reset makes them.
  static const TreeEntries& Starting();

 private:
  std::string root_;
  int held_ = -1;  // the locked upload
};

}  // namespace korvan::fuzz
