#pragma once
// One host directory as DOS names see it: its visible entries by their case-folded DOS
// names (code page 437), each with its host spelling and the type the directory listing
// gave.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/FileFacts.h"
#include "host/files/HostError.h"
#include "host/files/SearchRecord.h"
#include "host/files/VolumeNames.h"
#include "host/system/Descriptor.h"

namespace korvan::host {

enum class ListedType : std::uint8_t { kFile, kDirectory, kLink, kOther, kUnknown };

struct IndexEntry {
  std::string hostName;
  ListedType type = ListedType::kUnknown;
  // Its own among the entries its index ever held, from 0 up in the order they came;
  // never given twice in one index.
  std::uint32_t number = 0;
};

// A hash of the name as FoldName would fold it, without folding it.
std::uint64_t FoldedHash(std::string_view name);

class DirectoryIndex {
 public:
  // Reads the directory. Its stamp is taken before the entries, so that a change made
  // while it is read shows as a newer stamp. The names are read by the rules of the
  // directory's volume: on a vfat mount each entry is known by its short name, which
  // VFAT_IOCTL_READDIR_BOTH gives beside its long one. Looked: the facts of a look at the
  // directory's path just made, taken for its stamp (a directory put in its place
  // meanwhile has another inode, and is read again at the next check). Kept: where given,
  // the descriptor the directory was read through, for a caller that goes on using it.
  static Result<DirectoryIndex> Read(const std::string& hostPath, Operation operation,
                                     VolumeNames& volumes, const FileFacts* looked = nullptr,
                                     Descriptor* kept = nullptr);

  // The entry a component (in its LookupForm) names: letters compared without regard to
  // case; the entry whose DOS spelling is exactly the component wins, else the first in
  // byte order of host names.
  const IndexEntry* Find(std::string_view component) const;
  // Every entry DOS sees as the component, in byte order of host names; nothing when
  // there is none.
  const std::vector<IndexEntry>* Spellings(std::string_view component) const;
  // The entries whose DOS name's short form matches a search form, in byte order of
  // their host names.
  std::vector<MatchedName> Matching(std::string_view searchForm) const;
  // The name DOS sees for an entry that the component found: on a FAT volume its short
  // name, in capitals; elsewhere the DOS spelling of its host name.
  std::string DosNameOf(const IndexEntry& entry, std::string_view component) const;
  // How the directory's volume spells names.
  const NameRules& rules() const { return rules_; }
  // Whether the directory held a temporary of a move across file systems when it was read.
  bool holdsMoveTemporaries() const { return holdsMoveTemporaries_; }
  // Calls visit with each entry it lists as a regular file.
  template <typename Visit>
  void ForEachRegularFile(Visit&& visit) const {
    for (const Group& group : groups_) {
      for (const IndexEntry& entry : group.entries) {
        if (entry.type == ListedType::kFile) visit(entry);
      }
    }
  }
  std::size_t RegularFileCount() const {
    std::size_t count = 0;
    ForEachRegularFile([&count](const IndexEntry&) { ++count; });
    return count;
  }
  // How many numbers its entries were given: each is below it.
  std::uint32_t entriesNumbered() const { return entriesNumbered_; }

  // Changes the program made itself.
  void Added(const std::string& hostName, ListedType type);
  void Removed(std::string_view hostName);

  // Counts the changes the program made itself.
  std::uint64_t version() const { return version_; }
  // Whether the program changed the directory itself since its stamp was taken or last
  // found unchanged: then the directory's stamp has moved.
  bool ChangedSinceStamp() const { return version_ != stampedVersion_; }
  // The stamp found unchanged by a check; a check is no longer owed.
  void StampConfirmed() {
    stampedVersion_ = version_;
    mustBeChecked_ = false;
  }
  // A child program may have changed the directory: its next use checks it.
  void MustBeChecked() { mustBeChecked_ = true; }
  bool mustBeChecked() const { return mustBeChecked_; }

  const DirectoryStamp& stamp() const { return stamp_; }
  // Trusted: read long enough after its last change that a later change must show
  // in a newer stamp. An index not trusted is read again at its next check.
  bool trusted() const { return trusted_; }
  void Trust(bool trusted) { trusted_ = trusted; }
  // Which of the cache's readings this index is: the cache's generation as it read it,
  // never the same for two indexes of one run (0: read outside the cache).
  std::uint64_t reading() const { return reading_; }
  void NumberReading(std::uint64_t reading) { reading_ = reading; }

 private:
  // The entries of one folded name, in byte order of their host names; none when the
  // program removed them all.
  struct Group {
    std::string folded;
    std::vector<IndexEntry> entries;
  };
  // The key of a host name the program itself made or removed here.
  std::optional<std::string> KeyOf(std::string_view hostName) const;
  // The DOS spelling of an entry of a group.
  std::string SpellingOf(const Group& group, const IndexEntry& entry) const;
  // The group of a component, or nothing; hash is its FoldedHash.
  const Group* GroupOf(std::string_view component, std::uint64_t hash) const;
  Group& GroupFor(std::string folded);
  void Place(std::uint64_t hash, std::uint32_t group);

  // An open-addressed table of the groups by folded name: each slot holds the upper half
  // of the name's hash and the group's number plus one (0: an empty slot), so that a
  // probe compares names only where the hashes agree. Never more than half full.
  std::vector<Group> groups_;
  std::vector<std::uint64_t> slots_;
  // A filter of the hashes, a 64-bit word per sixteen slots with three bits set per name:
  // small enough to stay in the processor's cache, it turns away most names the
  // directory does not hold without a look at the table.
  std::vector<std::uint64_t> filter_;
  DirectoryStamp stamp_;
  NameRules rules_;
  std::uint64_t version_ = 0;
  std::uint64_t reading_ = 0;
  std::uint64_t stampedVersion_ = 0;
  std::uint32_t entriesNumbered_ = 0;
  bool holdsMoveTemporaries_ = false;
  bool trusted_ = false;
  bool mustBeChecked_ = false;
};

}  // namespace korvan::host
