/*
 * Decides which MOVE lines can share a group by comparing hashes only. KeysOfMove reduces a line
 * to its keys, Joins tests them against the sets gathered so far, and Add puts them into those
 * same sets and gives the line its lane. Add tests nothing itself, so Joins has to be asked first,
 * and Clear empties everything before the next group.
 */
#include "command/MoveGroup.h"

#include <algorithm>
#include <functional>
#include <string>

#include "host/files/DosName.h"

namespace korvan::command {

namespace {

// A name folded as the volumes fold names, by its hash.
std::uint64_t FoldedKey(std::string_view name) {
  return std::hash<std::string_view>{}(host::FoldCodePageCase(name));
}

// The directories a DOS path passes through, without its drive.
void AddWords(std::string_view dosPath, std::vector<std::uint64_t>& words) {
  // For C:\IN\NEW the drive goes, the empty word before the first backslash is skipped, and IN and
  // NEW are added; a trailing backslash adds nothing.
  if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
  while (!dosPath.empty()) {
    const std::size_t end = dosPath.find('\\');
    const std::string_view word = dosPath.substr(0, end);
    if (!word.empty()) words.push_back(FoldedKey(word));
    if (end == std::string_view::npos) break;
    dosPath.remove_prefix(end + 1);
  }
}

// Mixes a number into a hash (the finish of splitmix64).
std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
  std::uint64_t z = hash ^ (value + 0x9E3779B97F4A7C15u + (hash << 6) + (hash >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// A name in a directory, as a key of one set.
std::uint64_t NameKey(const Identity& directory, std::uint64_t name) {
  return Mix(Mix(name, directory.first), directory.second);
}

// An identity as a key of one set.
std::uint64_t IdentityKey(const Identity& identity) {
  return Mix(Mix(0, identity.first), identity.second);
}

}  // namespace

bool KeySet::contains(std::uint64_t key) const {
  // Also guards the table that has not grown yet: with no slots the mask would wrap round and the
  // probe would read outside it.
  if (used_.empty()) return false;
  key = Stored(key);
  const std::size_t mask = slots_.size() - 1;
  // The probe ends because insert keeps at least half the slots free, so a 0 is met sooner or
  // later.
  for (std::size_t at = key & mask;; at = (at + 1) & mask) {
    if (slots_[at] == key) return true;
    if (slots_[at] == 0) return false;
  }
}

void KeySet::insert(std::uint64_t key) {
  // Keeps the table at most half full: the first key makes 64 slots, and with 32 keys in them the
  // next insert doubles the table to 128.
  if ((used_.size() + 1) * 2 > slots_.size()) Grow();
  key = Stored(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = key & mask;; at = (at + 1) & mask) {
    if (slots_[at] == key) return;
    if (slots_[at] == 0) {
      slots_[at] = key;
      used_.push_back(static_cast<std::uint32_t>(at));
      return;
    }
  }
}

void KeySet::clear() {
  // Only the slots in use are zeroed and the table keeps its size, so a large table costs little
  // to empty after a small group.
  for (const std::uint32_t at : used_) slots_[at] = 0;
  used_.clear();
}

// The keys are copied out before the slots are wiped, then inserted anew, since a key's place
// depends on the table's size. Sizes stay powers of two, as the masks require. The inserts cannot
// grow the table again: it is at most a quarter full.
void KeySet::Grow() {
  std::vector<std::uint64_t> keys;
  keys.reserve(used_.size());
  for (const std::uint32_t at : used_) keys.push_back(slots_[at]);
  slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
  used_.clear();
  for (const std::uint64_t key : keys) insert(key);
}

GroupKeys KeysOfMove(std::optional<Identity> file, Identity from, Identity to,
                     std::string_view fromPath, const MoveLineNames& names) {
  const std::uint64_t pathKey = std::hash<std::string_view>{}(fromPath);
  // A path's key is told apart from any inode by a device no file system has.
  constexpr std::uint64_t kByPath = ~std::uint64_t{0};
  GroupKeys keys{file.value_or(Identity{kByPath, pathKey}), from, to, pathKey, {}, {}};
  // With no backslash or colon, find_last_of gives npos, and npos + 1 is 0, so the whole source is
  // the name.
  const std::string_view named = names.source.substr(names.source.find_last_of("\\:") + 1);
  keys.movedNames = {FoldedKey(names.dosName), FoldedKey(host::LookupForm(named)),
                     FoldedKey(names.toName), FoldedKey(names.fromName)};
  // Sorted because unique drops only neighbours; when all four names fold alike, one key is left.
  std::sort(keys.movedNames.begin(), keys.movedNames.end());
  keys.movedNames.erase(std::unique(keys.movedNames.begin(), keys.movedNames.end()),
                        keys.movedNames.end());
  AddWords(host::DosDirectoryPart(names.source), keys.pathWords);
  AddWords(names.destination, keys.pathWords);
  return keys;
}

bool MoveGroup::Joins(const GroupKeys& line) const {
  if (lines_ >= kMostLines) return false;
  // With A to B in the group, C to B may still join, but B to D and C to A may not.
  if (toDirectories_.contains(IdentityKey(line.from)) ||
      fromDirectories_.contains(IdentityKey(line.to))) {
    return false;
  }
  // Both are needed: a file not yet opened is keyed by its path and would not match the identity
  // of the same file opened for another line.
  if (files_.contains(IdentityKey(line.file)) || fromPaths_.contains(line.fromPath)) return false;
  for (const std::uint64_t name : line.movedNames) {
    if (namesTaken_.contains(NameKey(line.from, name)) ||
        namesTaken_.contains(NameKey(line.to, name)) || pathWords_.contains(name)) {
      return false;
    }
  }
  // The reverse of the path test above: there a new name meets the group's paths, here a new path
  // meets the group's names.
  for (const std::uint64_t word : line.pathWords) {
    if (movedNames_.contains(word)) return false;
  }
  return true;
}

std::size_t MoveGroup::Add(const GroupKeys& line) {
  ++lines_;
  fromDirectories_.insert(IdentityKey(line.from));
  toDirectories_.insert(IdentityKey(line.to));
  files_.insert(IdentityKey(line.file));
  fromPaths_.insert(line.fromPath);
  // Each name is taken in both directories, as the move removes it from one and adds it to the
  // other.
  for (const std::uint64_t name : line.movedNames) {
    namesTaken_.insert(NameKey(line.from, name));
    namesTaken_.insert(NameKey(line.to, name));
    movedNames_.insert(name);
  }
  for (const std::uint64_t word : line.pathWords) pathWords_.insert(word);
  // A directory already known keeps its number; a new one gets the count before it is added, so
  // the first is 0 and the second 1.
  return laneOf_.try_emplace(line.to, laneOf_.size()).first->second;
}

void MoveGroup::Clear() {
  lines_ = 0;
  fromDirectories_.clear();
  toDirectories_.clear();
  files_.clear();
  fromPaths_.clear();
  namesTaken_.clear();
  movedNames_.clear();
  pathWords_.clear();
  laneOf_.clear();
}

}  // namespace korvan::command
