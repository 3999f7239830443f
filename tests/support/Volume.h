#pragma once
// A fresh file system of one of the kinds a board lives on, made for a test and mounted
// on a directory the test names: ext4, xfs and btrfs images on loop devices, a tmpfs, an
// overlayfs, and FAT, exFAT and NTFS volumes through their FUSE drivers (fusefat,
// exfat-fuse on a loop device, ntfs-3g). The kernel these tests were made on has no vfat,
// exfat or ntfs3 driver; the FUSE drivers stand for them (they are how a Linux machine
// without those drivers mounts such volumes), on every machine alike. The kernel's own
// vfat and msdos drivers are tried in a User-Mode Linux guest (tests/kernelfat).
//
// A host that cannot have the volume (not root, no /dev/fuse, no free loop device, a
// driver or a tool missing) leaves it unmounted with the reason, for the test to skip;
// a volume that should mount and does not is a failure, with the tool's own words. The
// mount, and the loop device behind it, go when the object goes, whatever the test
// found.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"

namespace korvan::test {

enum class VolumeKind { kExt4, kXfs, kBtrfs, kTmpfs, kOverlay, kFat, kExfat, kNtfs };

// Where a volume keeps the DOS attributes of its files, as the host reads them.
enum class StoredAttributes {
  kDosAttrib,  // Samba's user.DOSATTRIB extended attribute
  kNtfs,       // NTFS's own attributes, as ntfs-3g shows them in system.ntfs_attrib_be
  kNone,       // nowhere the host can read: fusefat and exfat-fuse show no attributes
};

struct VolumeTraits {
  const char* name;  // as in a test's name: "Ext4", "Fat", ...
  StoredAttributes attributes;
  bool holdsNonAsciiNames;  // the driver takes a UTF-8 name such as "CAFÉ.ZIP"
};

const VolumeTraits& TraitsOf(VolumeKind kind);

class Volume {
 public:
  // Makes the file system and mounts it on `at`, an existing directory whose contents
  // it hides while it is mounted.
  Volume(VolumeKind kind, const std::filesystem::path& at);
  ~Volume();
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  VolumeKind kind() const { return kind_; }
  const VolumeTraits& traits() const { return TraitsOf(kind_); }
  bool mounted() const { return mounted_; }
  // Why it is not mounted, when this host cannot have it; empty otherwise.
  const std::string& skipReason() const { return skipReason_; }
  // Why it is not mounted although it should be; empty otherwise.
  const std::string& failure() const { return failure_; }

  // Marks the file hidden the volume's way, with setfattr as an operator would (the old
  // text form of user.DOSATTRIB; NTFS's own attribute); false when the volume keeps no
  // attributes or the mark was refused.
  bool MarkHidden(const std::filesystem::path& file) const;

  // An overlayfs takes what was laid on it so far as its read-only lower layer, as a
  // container's board comes from its image, and from now on writes to a fresh upper
  // layer (files changed are copied up, moves rename across layers). Nothing for the
  // other kinds.
  void SealLowerLayer();

  // For a FUSE volume whose driver no longer answers (a request that never ends): kills
  // the driver that serves this mount, so that every call still waiting on it fails and
  // the mount can go. False when there is no such driver.
  bool KillDriver() const;

 private:
  bool Able();  // the host has what the kind needs; else skipReason_ says what lacks
  void Make();
  bool Tool(std::string_view command, const std::vector<std::string>& args);
  bool MountOverlay(const std::string& lower);
  void Unmount();

  VolumeKind kind_;
  std::filesystem::path at_;
  TempDir scratch_;  // the image file, or the overlay's layers
  std::optional<SmallFileSystem> tmpfs_;
  std::string loopDevice_;  // attached by the test itself (exFAT), detached at the end
  int layers_ = 0;          // overlayfs: upper layers made so far
  bool mounted_ = false;
  std::string skipReason_;
  std::string failure_;
};

// The absolute path of a system program (in /usr/sbin, /usr/bin, /sbin or /bin), empty
// when it is not installed.
std::filesystem::path SystemProgram(std::string_view name);

}  // namespace korvan::test
