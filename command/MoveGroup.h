#pragma once
// The rules by which MOVE lines are taken into one group to be made side by side. A line
// joins only when its outcome cannot depend on another line of the group: its source's
// directory is no destination directory of the group and its destination directory no
// source directory, no other line names the same file, or gives the same DOS name in its
// directory in any spelling of its case, and no moved name is a directory on another
// line's paths. The rules look at nothing: a line is known by the identities and the
// folded names it carries, each identity and name by a hash of it. Two of one hash are taken
// for one: a line that only seems to meet another ends the group, which costs time and
// never changes an outcome.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan::command {

// A directory, or a file, by its device and inode.
using Identity = std::pair<std::uint64_t, std::uint64_t>;

// The names of one move of a file into a directory, as the MOVE line and its resolution
// give them.
struct MoveLineNames {
  std::string_view source;       // the DOS path as the line names it
  std::string_view destination;  // the destination directory's DOS path
  std::string_view dosName;      // the file's DOS name
  std::string_view fromName;     // its host names where it is and where it goes
  std::string_view toName;
};

// What the group knows of a line.
struct GroupKeys {
  Identity file;
  Identity from;  // the source's and the destination's directories
  Identity to;
  std::uint64_t fromPath = 0;             // the source's host path
  std::vector<std::uint64_t> movedNames;  // folded: the names the line takes away and adds
  std::vector<std::uint64_t> pathWords;   // folded: the directories its DOS paths pass through
};

// The keys of a line from its identities, source path and names. file: nothing where
// the file has not been opened: its host path then stands for it.
GroupKeys KeysOfMove(std::optional<Identity> file, Identity from, Identity to,
                     std::string_view fromPath, const MoveLineNames& names);

// A set of 64-bit keys in one open-addressed table: no allocation once it has grown to
// its group's size, and emptied at the cost of the slots it used.
class KeySet {
 public:
  bool contains(std::uint64_t key) const;
  void insert(std::uint64_t key);
  void clear();

 private:
  // 0 marks a free slot: a key of 0 is kept as 1, which at worst takes two keys for one.
  static std::uint64_t Stored(std::uint64_t key) { return key == 0 ? 1 : key; }
  void Grow();

  std::vector<std::uint64_t> slots_;
  std::vector<std::uint32_t> used_;  // the slots taken, in the order they were
};

class MoveGroup {
 public:
  // Lines in one group at most.
  static constexpr std::size_t kMostLines = 8192;

  // Whether the line may join the group as it stands.
  bool Joins(const GroupKeys& line) const;
  // Takes the line into the group; answers its lane: the number of its destination
  // directory among the group's, counted from 0 in the order they came.
  std::size_t Add(const GroupKeys& line);
  void Clear();

  std::size_t lines() const { return lines_; }
  std::size_t lanes() const { return laneOf_.size(); }
  // Whether a line into the directory would be in the group's only lane.
  bool OnlyLane(const Identity& to) const {
    return laneOf_.empty() || (laneOf_.size() == 1 && laneOf_.begin()->first == to);
  }

 private:
  // What the group's lines read and change, each identity by a hash of it as each name
  // is. A name in a directory is keyed by the directory's identity and the name.
  std::size_t lines_ = 0;
  KeySet fromDirectories_;
  KeySet toDirectories_;
  KeySet files_;
  KeySet fromPaths_;
  KeySet namesTaken_;
  KeySet movedNames_;
  KeySet pathWords_;
  std::map<Identity, std::size_t> laneOf_;
};

}  // namespace korvan::command
