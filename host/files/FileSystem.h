#pragma once
// The stand-in for the DOS file services: drives and their current directories, open,
// create, delete and the directory search, on DOS paths resolved through the drive map
// and the directory indexes. Every service answers a Result; none raises.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/DosName.h"
#include "host/files/DriveMap.h"
#include "host/files/FileFacts.h"
#include "host/files/Freshness.h"
#include "host/files/HostError.h"
#include "host/files/NameRules.h"
#include "host/files/OpenFile.h"
#include "host/files/SearchRecord.h"
#include "host/system/Descriptor.h"
#include "host/system/FileLock.h"
#include "host/system/RunLockFile.h"
#include "host/system/System.h"

namespace korvan::host {

struct FileSystemParts;
struct Located;
class DirectoryIndex;
struct IndexEntry;

// kAppend: reading and writing, and every write lands at the file's end as it stands at
// that moment, so that a line another program appended meanwhile is never written over.
enum class Access : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2, kAppend = 3 };

// The DOS sharing modes, as the high nibble of the open mode byte. Compatibility mode
// takes a shared flock for reading and an exclusive one for writing; deny none takes
// none; deny all and deny read take an exclusive one, deny write a shared one.
enum class Sharing : std::uint8_t {
  kCompatibility = 0x00,
  kDenyAll = 0x10,
  kDenyWrite = 0x20,
  kDenyRead = 0x30,
  kDenyNone = 0x40,
};

// Whether an open for writing may reach its file through a symbolic link, or write into
// a file that other hard links also name. kOwnNameOnly: such a name is removed instead
// and the open answers "file not found", so that the caller creates the file anew; a
// link to a character device is followed, and a read-only file still refuses.
// kAnew: the same, and a plain file of the name is removed as well (unless it is
// read-only, hidden or system, or another program holds it locked; a hidden or system
// file is cut in place), for a file the program writes anew:
// written from its start under a name of its own, it never needs its old self cut
// short in place (which some FUSE file systems do not survive: fusefat hangs on the
// removal of a file that was truncated and written again).
enum class Links : std::uint8_t { kFollow, kOwnNameOnly, kAnew };

// Where a DOS path lands on the host: the directory that holds its last component, and
// the entry of that name when there is one.
struct HostEntry {
  std::string directory;                // host path of the directory holding the name
  std::string name;                     // the last component in its LookupForm
  std::optional<std::string> hostName;  // the existing entry's host spelling
  EntryKind kind = EntryKind::kOther;   // the existing entry's kind
  NameRules rules;                      // how the directory's volume spells names
  // The host path of the entry, or of the name to create when there is none (its host
  // spelling in the volume's character set).
  std::string HostPath() const;
};

// How the current directory came to be held, or by whom it is.
struct DirectoryHold {
  std::optional<LockHolder> heldBy;     // another run's lock file: not held
  std::optional<LockHolder> takenOver;  // held, with the lock file of a run that is gone
  bool locked = false;                  // another holder's flock: not held
  std::optional<FlockHolder> lockedBy;  // that holder, where the kernel tells it
};

// A plain name as its directory's index lists it (FileSystem::FindListed): nothing of
// the entry itself is looked at.
struct ListedFile {
  std::string directory;  // host path
  std::string hostName;
  std::string dosName;   // the name as DOS sees it
  bool regular = false;  // listed as a regular file
};

class FileSystem {
 public:
  FileSystem(DriveMap drives, DosVersion version);
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  const DriveMap& drives() const { return drives_; }
  // Nothing when no drive holds the host's current directory.
  std::optional<int> CurrentDrive() const { return drives_.currentDrive(); }
  std::optional<std::string> CurrentDirectory(int drive) const {
    return drives_.CurrentDirectory(drive);
  }

  // Opens an existing file. NUL and CON open the host's null device and terminal. A
  // read-only file refuses writing access.
  Result<OpenFile> Open(std::string_view dosPath, Access access, Sharing sharing,
                        Links links = Links::kFollow);
  // Creates a new, empty file with normal attributes, spelled as the path spells it, and
  // opens it for reading and writing. An entry of that name already there: access denied.
  Result<OpenFile> Create(std::string_view dosPath);
  // What Open would meet, found without opening anything for writing, taking a lock,
  // removing or creating anything: the refusal it would answer, or what it would open.
  // Write permission is the effective user's (as the kernel would check it at the open),
  // a read-only mount, a read-only attribute, a directory, a fifo or socket, a dangling
  // link, a lock another program holds (a run that takes no locks itself still foresees
  // the locks the open would take). A fifo is taken to have no reader, as a file's
  // name that is one usually has none. A name that Open would remove and make anew
  // answers "file not found", and a ForeseeCreate that follows sees it gone.
  Result<DeviceInformation> ForeseeOpen(std::string_view dosPath, Access access, Sharing sharing,
                                        Links links = Links::kFollow);
  // What Create would meet, found the same way.
  Status ForeseeCreate(std::string_view dosPath);
  // Deletes a file, and with it every other file DOS sees under the same name (another
  // spelling of its case, say). When one of them is read-only, none is deleted.
  Status Delete(std::string_view dosPath);

  // The first entry matching the last component ("?" and "*" allowed, trailing blanks
  // ignored) whose hidden, system and directory attributes all lie within attributes;
  // only regular files and, when asked for, directories are ever found. No match:
  // reason 2 for a plain name, 18 for a pattern.
  // held: for a caller that reads the file it finds by a plain name. A name that its
  // directory lists as a regular file is then opened at once (read-only, without
  // waiting) and looked at through the open file, which held keeps when the search finds
  // it. An open refused for any reason but the name's being gone leaves the search to a
  // look at the name, and held empty.
  // freshness: known indexes, checked again when they lack the name (kKnown), or the
  // indexes as read (kAsRead: for a scan that may miss a file arriving meanwhile).
  // names: kLeftOut for a caller that wants no more than whether a file is found and its
  // attributes, date, time and size: the file a plain name finds then comes without its
  // name and host name.
  enum class FoundNames { kTold, kLeftOut };
  Result<FoundFile> FindFirst(std::string_view dosPath, std::uint8_t attributes,
                              SearchRecord& record, HeldFile* held = nullptr,
                              Freshness freshness = Freshness::kKnown,
                              FoundNames names = FoundNames::kTold);
  // The next entry of the search; reason 18 when there is none.
  Result<FoundFile> FindNext(SearchRecord& record);
  // The entry of a plain name (no wildcard) found through the known indexes alone, as
  // FindFirst finds it before it looks at the file: where it is, its host spelling, its
  // DOS name and whether the listing tells a regular file. No match: reason 2.
  Result<ListedFile> FindListed(std::string_view dosPath);
  // A file FindListed found listed as a regular file, opened as FindFirst opens one it
  // holds (read-only, without waiting) and looked at through the open file: held, when it
  // is still a regular file whose hidden and system attributes lie within attributes.
  // Nothing when it is gone, cannot be opened, is of another kind, or hidden from such a
  // search: a search made the usual way tells what it is. Touches no index: safe to call
  // from other threads while this object serves its own.
  std::optional<HeldFile> OpenListed(const std::string& hostPath, std::uint8_t attributes);
  // The same for the file of that host name in a directory held open (TakeDirectoryDescriptor).
  std::optional<HeldFile> OpenListedAt(int directory, const char* hostName,
                                       std::uint8_t attributes);

  // The extended error of a failed call, from version 3.0 on.
  std::optional<std::uint8_t> ExtendedError(const HostError& error) const {
    return host::ExtendedError(error, version_);
  }
  const DosVersion& version() const { return version_; }

  // Where the path lands. A path ending in a separator (or a drive's root) names that
  // directory itself. Checked: the indexes are brought up to date. Known or as read: the
  // indexes as last read, for a program that keeps them up to date with NoteMoved.
  Result<HostEntry> Lookup(std::string_view dosPath, Freshness freshness = Freshness::kChecked);
  // Whether the directory of the path's last component lists an entry of that name, as its
  // index has it (brought up to date when checked): no look at the entry itself. False
  // when a directory on the way is missing or cannot be read.
  bool IsListed(std::string_view dosPath, Freshness freshness = Freshness::kChecked);
  // For each name, what IsListed answers of it in the directory (dosDirectory "\\" name)
  // with the indexes as read: the directory is found once, and each name is looked for in
  // its index alone.
  std::vector<bool> AreListedAsRead(std::string_view dosDirectory,
                                    const std::vector<std::string_view>& names);
  // The program moved an entry itself: the indexes already read follow the move.
  void NoteMoved(const std::string& fromDirectory, std::string_view fromName,
                 const std::string& toDirectory, const std::string& toName);
  // The stamp (device, inode, modification time) of a host directory as its index was
  // last read; nothing when no index of it has been read. Never reads or looks at it.
  std::optional<DirectoryStamp> IndexStamp(const std::string& hostDirectory) const;
  // Whether a host directory may hold a temporary of a move across file systems: false
  // only where its index, read in this run, listed none. Never reads or looks at it.
  bool MayHoldMoveTemporaries(const std::string& hostDirectory) const;
  // From now on each directory read for an index is read through a descriptor that is kept
  // (for at most this many readings), so that a program working in the directory can
  // reach its entries through it. TakeDirectoryDescriptor hands over the one of the
  // directory's last reading, where it was kept and not taken before: the directory whose
  // index IndexStamp stamps.
  void KeepDirectoryDescriptors(std::size_t most);
  // Changes whenever an index is read or dropped: while it stays, every lookup through
  // the known indexes answers as before, but for the program's own changes to them.
  std::uint64_t IndexGeneration() const;
  Descriptor TakeDirectoryDescriptor(const std::string& hostDirectory);

  // An exclusive flock on the host's current directory, held until this object goes (and
  // by a child program started meanwhile, which inherits it): one run per directory.
  // Another holder: a sharing violation. Where the directory's file system keeps no
  // flock, the lock file KORVAN.LCK stands for it (RunLockFile.h), removed when this
  // object goes: the answer names the run that holds it instead (then this run does
  // not), or the gone run whose lock file this run took over. Another holder's flock is
  // told with that holder, where the kernel tells it. Under the flock, the directory's
  // index follows the program's own changes alone (see DirectoryCache).
  Result<DirectoryHold> LockCurrentDirectory();
  // From now on opens take no lock of their sharing mode: for a run that only reads, and
  // must not keep another program from writing.
  void TakeNoLocks() { takesLocks_ = false; }

  // The DOS path of the last open, create, delete, search or lookup: the file a failure
  // met, for the note that tells it.
  const std::string& pathAtHand() const { return pathAtHand_; }
  // A caller that refuses a name before it reaches the file system (a pattern where a
  // file is meant) makes it the one at hand.
  void NoteAtHand(std::string_view dosPath) { pathAtHand_.assign(dosPath); }
  // Where a DOS path lands on the host, as well as can be told: the entry's host path
  // when its directory is there, else the drive's host directory and the rest of the
  // path as spelled; nothing on a drive without a setting.
  std::optional<std::string> DescribeHostPath(std::string_view dosPath);

  // Drops every directory index: a child program may change anything.
  void ForgetDirectories();
  // The same at the end of the process: the indexes are left in memory until it ends.
  void ForgetDirectoriesUntilExit();
  // From now on an index read again leaves the one it replaces in memory until the
  // process ends, unfreed: for the run's last looks, after its interpreter.
  void KeepReplacedDirectoriesUntilExit();
  // Before a child program runs, which may change any directory: every index is checked
  // at its next use, and read again where it changed.
  void CheckDirectoriesAgain();
  // How many times a directory has been read: what a probe costs, for the tests.
  std::size_t directoryReadings() const;

 private:
  Result<OpenFile> OpenDevice(std::string_view dosPath, DeviceName device, Access access,
                              Operation operation);
  Result<OpenFile> OpenLocated(Located& located, Access access, Sharing sharing, Links links,
                               Operation operation);
  // For an open of the entry with Links::kOwnNameOnly: the name removed when it is a
  // symbolic link to a regular file (or to nothing) or a file with other hard links.
  // Answers whether it was removed; a refusal as the open would have met it. Seen: the
  // facts of the open descriptor, when it looked at them.
  Result<bool> RemovedWhenLinked(Located& located, const std::string& hostName, int descriptor,
                                 Access access, Links links, Operation operation,
                                 std::optional<FileFacts>& seen);
  // The facts of a listed regular file looked at through a descriptor opened for held,
  // which keeps it when the search admits it. Nothing when the open was refused for a
  // reason other than the name's being gone, or what opened is no regular file.
  std::optional<Result<FoundFile>> FindOpened(const std::string& path, const std::string& hostName,
                                              const std::string& dosName, std::uint8_t attributes,
                                              HeldFile& held);
  // The facts of a file or directory with its stored attributes added.
  void AddStoredAttributes(FileFacts& facts, const std::string& hostPath);
  // What the look ahead in a large directory found of a file a scan probes there, when
  // it has it (see LookAhead). Whether there is a look ahead, and in which directory, is
  // decided once a run (lookedAhead), at the first such probe: a run looks ahead in one
  // directory at most, and once its indexes are forgotten (ForgetDirectories), in none.
  std::optional<FileFacts> LookedAhead(const std::string& directory, const DirectoryIndex& index,
                                       const IndexEntry& entry);
  // The search's end for a plain name its directory lists as entry: the file opened for
  // held, or what the look ahead found of it, or a look at it.
  Result<FoundFile> FindEntry(const std::string& directory, DirectoryIndex& index,
                              const IndexEntry& entry, std::string_view name,
                              std::uint8_t attributes, HeldFile* held, Freshness freshness,
                              FoundNames names);

  // The directory indexes, the resolver that walks them, the stored attributes and the
  // lock on the current directory (FileSystemParts.h).
  using Parts = FileSystemParts;

  DriveMap drives_;
  DosVersion version_;
  std::unique_ptr<Parts> parts_;
  std::string pathAtHand_;
  std::string searchName_;  // a scan's probe's name in its LookupForm, kept from probe to probe
  bool takesLocks_ = true;
  std::string foreseenGone_;  // the host path ForeseeOpen last saw removed, for ForeseeCreate
};

}  // namespace korvan::host
