/*
 * Reads a directory through one descriptor with getdents64 and then answers name lookups from
 * memory. Read turns entries into folded keys under the volume's rules and files them through
 * GroupFor; entries with the same key share a group, sorted by host name. A lookup hashes the
 * component, passes the filter and probes the slots in GroupOf, so the hash, FoldsTo and the
 * stored keys must agree on how a..z folds. Added and Removed edit the groups in place. A group
 * once made stays, even when empty, because slots refer to it by its position. Pointers from
 * lookups hold until the index next changes.
 */
#include "host/files/DirectoryIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "host/files/DosName.h"
#include "host/files/MoveTemporaries.h"
#include "host/system/Descriptor.h"
#include "host/text/Ascii.h"

namespace korvan::host {

namespace {

// Some file systems do not tell the type in a listing: DT_UNKNOWN stays apart from kOther, which
// is a known type such as a device, pipe or socket. A link is reported as a link, not as what it
// points to.
ListedType TypeOf(unsigned char direntType) {
  switch (direntType) {
    case DT_REG:
      return ListedType::kFile;
    case DT_DIR:
      return ListedType::kDirectory;
    case DT_LNK:
      return ListedType::kLink;
    case DT_UNKNOWN:
      return ListedType::kUnknown;
    default:
      return ListedType::kOther;
  }
}

// Whether name folds to folded.
bool FoldsTo(std::string_view name, std::string_view folded) {
  if (name.size() != folded.size()) return false;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (AsciiUpper(name[at]) != folded[at]) return false;
  }
  return true;
}

// Slots store the group number plus one, so even group 0 under a hash whose upper half is zero
// gives 1 and is not taken for an empty slot.
constexpr std::uint64_t kEmpty = 0;

constexpr std::size_t kSlotsPerFilterWord = 16;

// The three bit numbers come from hash bits 40 to 57, six bits each. They may coincide, and then
// fewer than three bits are set; the test in GroupOf holds all the same.
std::uint64_t FilterBits(std::uint64_t hash) {
  return (std::uint64_t{1} << ((hash >> 40) & 63)) | (std::uint64_t{1} << ((hash >> 46) & 63)) |
         (std::uint64_t{1} << ((hash >> 52) & 63));
}

// The mask works because the filter's size is a power of two: 16 slots give one word, and both
// double together.
std::size_t FilterWord(std::uint64_t hash, const std::vector<std::uint64_t>& filter) {
  return static_cast<std::size_t>(hash >> 8) & (filter.size() - 1);
}

std::uint32_t GroupNumber(std::uint64_t slot) {
  return static_cast<std::uint32_t>(slot) - 1;
}

bool ByHostName(const IndexEntry& a, const IndexEntry& b) {
  return a.hostName < b.hostName;
}

}  // namespace

namespace {

// Eight bytes with a..z made capitals, every other byte as it is (AsciiUpper on each).
std::uint64_t UpperWord(std::uint64_t word) {
  // Worked on one byte: 'a' (61h) plus 1Fh is 80h, so fromA has its high bit; plus 5 it is 66h, so
  // pastZ has not. 80h shifted right by 2 is 20h, and 61h - 20h = 41h, 'A'. For '{' (7Bh), plus 5
  // gives 80h, and it is left alone. ~word keeps out bytes from 80h up, whose lower seven bits may
  // look like a letter.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::uint64_t low = word & ~kHighBits;             // each byte below 80h, without carries
  const std::uint64_t fromA = low + kOnes * (0x80 - 'a');  // high bit: at least 'a'
  const std::uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);  // high bit: past 'z'
  const std::uint64_t small = fromA & ~pastZ & ~word & kHighBits;
  return word - (small >> 2);  // 20h off each small letter
}

// A product carries upwards only, so the shift brings upper bits back down before the next word is
// mixed in. The result depends on the order of the words.
std::uint64_t MixWord(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
  return hash ^ (hash >> 29);
}

}  // namespace

std::uint64_t FoldedHash(std::string_view name) {
  // Eight bytes at a time, then a final mix so that the upper half and the lower bits
  // both vary.
  std::uint64_t hash = 0xcbf29ce484222325ULL ^ name.size();
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, name.data() + at, 8);
    hash = MixWord(hash, UpperWord(word));
  }
  if (const std::size_t rest = name.size() - at; rest > 0) {
    // The last bytes: from the last eight, the ones not mixed in yet, or one by one.
    std::uint64_t word = 0;
    if (name.size() >= 8) {
      std::memcpy(&word, name.data() + name.size() - 8, 8);
      // On a little-endian machine the shift drops the bytes already mixed in. A name of 11 bytes
      // has rest = 3: the load covers bytes 3 to 10, and shifting by 40 bits leaves bytes 8 to 10.
      word >>= 8 * (8 - rest);
    } else {
      for (std::size_t i = 0; i < rest; ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(name[at + i])} << (8 * i);
      }
    }
    hash = MixWord(hash, UpperWord(word));
  }
  hash ^= hash >> 32;
  hash *= 0xbf58476d1ce4e5b9ULL;
  hash ^= hash >> 29;
  hash *= 0x94d049bb133111ebULL;
  hash ^= hash >> 32;
  return hash;
}

// Needs a free slot, or the loop would not end: GroupFor grows the table first. It does not look
// for the same name already placed, so the caller must have done so.
void DirectoryIndex::Place(std::uint64_t hash, std::uint32_t group) {
  filter_[FilterWord(hash, filter_)] |= FilterBits(hash);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    if (slots_[at] == kEmpty) {
      slots_[at] = (hash & 0xFFFFFFFF00000000ULL) | (static_cast<std::uint64_t>(group) + 1);
      return;
    }
  }
}

const DirectoryIndex::Group* DirectoryIndex::GroupOf(std::string_view component,
                                                     std::uint64_t hash) const {
  // Before the first group there is no table, and size() - 1 would wrap round to a mask of all
  // ones.
  if (slots_.empty()) return nullptr;
  const std::uint64_t bits = FilterBits(hash);
  // One missing bit proves the name absent; all three present may be the work of other names, so
  // the table still decides.
  if ((filter_[FilterWord(hash, filter_)] & bits) != bits) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t upper = hash & 0xFFFFFFFF00000000ULL;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    // An empty slot ends the search because slots are not emptied one by one: no gap can open
    // between a name's first slot and its place.
    if (slot == kEmpty) return nullptr;
    if ((slot & 0xFFFFFFFF00000000ULL) != upper) continue;
    const Group& group = groups_[GroupNumber(slot)];
    if (FoldsTo(component, group.folded)) return &group;
  }
}

DirectoryIndex::Group& DirectoryIndex::GroupFor(std::string folded) {
  const std::uint64_t hash = FoldedHash(folded);
  if (const Group* found = GroupOf(folded, hash)) return const_cast<Group&>(*found);
  // Grows before adding: with 8 groups in 16 slots a ninth gives 18 > 16, and the table becomes 32
  // slots and 2 filter words. The first group makes the 16.
  if ((groups_.size() + 1) * 2 > slots_.size()) {
    slots_.assign(std::max<std::size_t>(16, slots_.size() * 2), kEmpty);
    filter_.assign(slots_.size() / kSlotsPerFilterWord, 0);
    for (std::uint32_t number = 0; number < groups_.size(); ++number) {
      // The hash is worked out anew, since a slot keeps its upper half only and the position comes
      // from the lower bits.
      Place(FoldedHash(groups_[number].folded), number);
    }
  }
  // May move groups_, so a Group pointer or reference taken earlier must not be used after this.
  groups_.push_back(Group{std::move(folded), {}});
  Place(hash, static_cast<std::uint32_t>(groups_.size() - 1));
  return groups_.back();
}

Result<DirectoryIndex> DirectoryIndex::Read(const std::string& hostPath, Operation operation,
                                            VolumeNames& volumes, const FileFacts* looked,
                                            Descriptor* kept) {
  // The entries straight from the kernel, a large block at a time: the directory stream
  // of the C library would look at the directory once more as it opens it.
  Descriptor directory(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) return ErrorFromErrno(errno, operation, Place::kOnTheWay);
  DirectoryIndex index;
  if (looked != nullptr) {
    index.stamp_ = looked->stamp;
  } else {
    Result<FileFacts> facts = FactsOfDescriptor(directory.get(), operation, Place::kOnTheWay);
    if (const HostError* error = facts.failed()) return *error;
    index.stamp_ = facts.value().stamp;
  }
  index.rules_ = volumes.Of(index.stamp_.device, directory.get());
  const NameRules& rules = index.rules_;
  const std::unordered_map<std::string, std::string> shortNames =
      rules.longNames ? ReadShortNames(directory.get())
                      : std::unordered_map<std::string, std::string>{};
  alignas(struct dirent64) char block[32768];
  // The largest entry a read gives: its fixed part, a name of 255 bytes and its end,
  // aligned to 8.
  constexpr std::size_t kLargestEntry = (offsetof(struct dirent64, d_name) + 256 + 7) / 8 * 8;
  for (bool ended = false; !ended;) {
    const ssize_t count = ::getdents64(directory.get(), block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return ErrorFromErrno(errno, operation, Place::kOnTheWay);
    if (count == 0) break;
    // With room left for the largest entry, the kernel stopped for want of entries, not of space,
    // which saves the last call that would return 0. The largest entry is (19 + 256 + 7) / 8 * 8 =
    // 280 bytes, so a count up to 32488 ends the loop.
    ended = rules.readsWhole && sizeof block - static_cast<std::size_t>(count) >= kLargestEntry;
    for (ssize_t at = 0; at < count;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(block + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      // Noted before the name is folded, so that a temporary counts even when it gets no key and
      // is skipped below.
      if (IsMoveTemporaryName(name)) index.holdsMoveTemporaries_ = true;
      std::optional<std::string> folded;
      if (rules.longNames) {
        const auto found = shortNames.find(std::string(name));
        if (found != shortNames.end()) folded = ShortNameKey(found->second, rules);
      } else if (rules.shortNames) {
        folded = ShortNameKey(name, rules);
      } else {
        folded = FoldedDosName(name);
      }
      if (!folded) continue;
      // The name is copied, as the next read overwrites the block. Numbers follow the order of the
      // listing; the sort below moves entries but leaves their numbers.
      index.GroupFor(std::move(*folded))
          .entries.push_back(
              IndexEntry{std::string(name), TypeOf(entry->d_type), index.entriesNumbered_++});
    }
  }
  for (Group& group : index.groups_) {
    if (group.entries.size() > 1) {
      std::sort(group.entries.begin(), group.entries.end(), ByHostName);
    }
  }
  // Last, after the descriptor's final use: a reading that fails leaves *kept as it was.
  if (kept != nullptr) *kept = std::move(directory);
  return index;
}

const std::vector<IndexEntry>* DirectoryIndex::Spellings(std::string_view component) const {
  const Group* group = GroupOf(component, FoldedHash(component));
  // A group whose entries were all removed is still found, and must answer as if there were none.
  return group == nullptr || group->entries.empty() ? nullptr : &group->entries;
}

std::string DirectoryIndex::SpellingOf(const Group& group, const IndexEntry& entry) const {
  if (rules_.shortNames) return group.folded;
  return DosSpelling(entry.hostName).value_or(entry.hostName);
}

std::string DirectoryIndex::DosNameOf(const IndexEntry& entry, std::string_view component) const {
  // An entry does not carry its short name, but the component that found it is that name once
  // folded.
  if (rules_.shortNames) return FoldName(component);
  return DosSpelling(entry.hostName).value_or(entry.hostName);
}

const IndexEntry* DirectoryIndex::Find(std::string_view component) const {
  const Group* group = GroupOf(component, FoldedHash(component));
  if (group == nullptr || group->entries.empty()) return nullptr;
  // A lone entry needs no comparison of spellings. With "README" and "readme" in one group, a
  // component "ReadMe" equals neither spelling, and front() gives "README", as 'R' sorts before
  // 'r'.
  if (group->entries.size() > 1) {
    for (const IndexEntry& entry : group->entries) {
      if (SpellingOf(*group, entry) == component) return &entry;
    }
  }
  return &group->entries.front();
}

std::vector<MatchedName> DirectoryIndex::Matching(std::string_view searchForm) const {
  std::vector<MatchedName> names;
  for (const Group& group : groups_) {
    if (group.entries.empty()) continue;
    // Tested once for the group, since its entries share the folded name.
    const std::optional<std::string> shortForm = ShortForm(group.folded);
    if (!shortForm || !MatchesSearchForm(searchForm, *shortForm)) continue;
    for (const IndexEntry& entry : group.entries) {
      names.push_back(MatchedName{entry.hostName, SpellingOf(group, entry)});
    }
  }
  // Each group is in order already, but the groups stand in the order they were made.
  std::sort(names.begin(), names.end(),
            [](const MatchedName& a, const MatchedName& b) { return a.hostName < b.hostName; });
  return names;
}

std::optional<std::string> DirectoryIndex::KeyOf(std::string_view hostName) const {
  if (!rules_.shortNames) return FoldedDosName(hostName);
  // vfat gives a name of the 8.3 form that short name itself, in capitals (the case
  // pairs of code page 437 too), msdos folds a..z only; another name gets a short alias
  // of the kernel's choosing, which only a new reading tells.
  std::optional<std::string> dos = DosSpellingIn(hostName, rules_.charset);
  if (!dos || !IsDosVisible(*dos)) return std::nullopt;
  if (rules_.longNames && ShortForm(*dos)) return FoldCodePageCase(*dos);
  return FoldName(*dos);
}

void DirectoryIndex::Added(const std::string& hostName, ListedType type) {
  // Counted even when the name gets no key: the directory itself has changed, and
  // ChangedSinceStamp must tell so.
  ++version_;
  std::optional<std::string> folded = KeyOf(hostName);
  if (!folded) return;
  std::vector<IndexEntry>& entries = GroupFor(std::move(*folded)).entries;
  const IndexEntry entry{hostName, type, entriesNumbered_};
  const auto at = std::lower_bound(entries.begin(), entries.end(), entry, ByHostName);
  if (at != entries.end() && at->hostName == hostName) {
    // A name added again keeps its entry and number; the number prepared above stays free for the
    // next new entry.
    at->type = type;
  } else {
    entries.insert(at, entry);
    ++entriesNumbered_;
  }
}

void DirectoryIndex::Removed(std::string_view hostName) {
  ++version_;
  const auto named = [&](const IndexEntry& entry) { return entry.hostName == hostName; };
  if (rules_.shortNames) {
    // A short name is its own key; a long name does not tell its short alias, and then
    // every group is looked at.
    if (const std::optional<std::string> key = KeyOf(hostName)) {
      if (const Group* group = GroupOf(*key, FoldedHash(*key))) {
        // Where the key's group does not hold the name, the search goes on through all groups, as
        // the reading may have filed it under another key.
        if (std::erase_if(const_cast<Group*>(group)->entries, named) > 0) return;
      }
    }
    for (Group& group : groups_) std::erase_if(group.entries, named);
    return;
  }
  const std::optional<std::string> folded = FoldedDosName(hostName);
  if (!folded) return;
  const Group* group = GroupOf(*folded, FoldedHash(*folded));
  if (group == nullptr) return;
  // Erasing keeps the order of the rest. The group itself stays, or the numbers in the slots would
  // point to the wrong groups.
  std::erase_if(const_cast<Group*>(group)->entries, named);
}

}  // namespace korvan::host
