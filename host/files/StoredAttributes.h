#pragma once
// DOS attributes kept beside a file, where file servers and file systems keep them:
// Samba's user.DOSATTRIB extended attribute (what its SMB clients set), NTFS's
// system.ntfs_attrib_be (ntfs-3g and the kernel's ntfs3; system.ntfs_attrib where an
// older ntfs3 lacks it), and on a FAT volume the kernel mounts the attribute byte of its
// directory entry itself. Mode bits never stand for hidden or system.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace korvan::host {

// The attributes of a user.DOSATTRIB value, or nothing when it holds none. A value that
// begins with "0x" is a hexadecimal number up to a NUL or its end; any other is Samba's
// binary encoding, whose 16-bit little-endian version sits at offset 2: for versions 3,
// 4 and 5 the attributes are the 32-bit little-endian number at offset 12. Another
// version, a shorter value or a malformed number holds none.
std::optional<std::uint32_t> DecodeDosAttrib(std::span<const std::uint8_t> value);
// The attributes of a system.ntfs_attrib_be value: a 32-bit big-endian number (nothing
// for a value of another length).
std::optional<std::uint32_t> DecodeNtfsAttrib(std::span<const std::uint8_t> value);

// Reads the stored attributes of files. The kind of each device's file system is judged
// once (statfs). On a FAT volume the kernel mounts (and an exFAT one whose driver
// answers it) one FAT_IOCTL_GET_ATTRIBUTES on the file, opened read-only without
// following links and without waiting unless it is open already, and nothing else;
// elsewhere one getxattr for each kind asked: Samba's attribute first, NTFS's only when
// Samba's says nothing. A file system that answers that it keeps no such attribute at
// all (ENOTSUP; ENOTTY or EINVAL for the ioctl) is not asked for that kind again; every
// other refusal only means that this file has none.
class StoredAttributes {
 public:
  // The DOS attribute bits stored for the file (symbolic links followed): read-only,
  // hidden and system, 0 when none are stored. device: the file's st_dev.
  std::uint8_t Read(const std::string& hostPath, std::uint64_t device);
  // The same for an open file.
  std::uint8_t ReadOpen(int descriptor, std::uint64_t device);

  // Whether a file of the device, read as above already, may be kept open from one write
  // to the next: its file system is a local one that stamps each change of a file whose
  // times were looked at with a change time of its own (ext2 to ext4, tmpfs, XFS, Btrfs).
  bool MayKeepOpen(std::uint64_t device) const;

  // How many getxattr and ioctl calls were made, for the tests.
  std::size_t reads() const { return reads_.load(std::memory_order_relaxed); }

 private:
  struct Device {
    std::uint8_t fileSystem = 0;           // what statfs told of it; set once, under the lock
    std::atomic<std::uint8_t> unkept = 0;  // the kinds it does not keep
    bool keepsOpen = false;                // MayKeepOpen; set once, under the lock
  };
  // The device's state, its file system judged by judge (a statfs) when it is new.
  template <typename Judge>
  Device& DeviceOf(std::uint64_t device, Judge judge);
  // The attribute byte from a FAT directory entry, through an open descriptor.
  std::uint8_t ReadFat(Device& device, int descriptor);
  template <typename Get>
  std::uint8_t ReadWith(Device& device, Get get);

  mutable std::mutex mutex_;                           // over devices_ and each device's fileSystem
  std::unordered_map<std::uint64_t, Device> devices_;  // its elements never move
  std::atomic<std::size_t> reads_ = 0;
};

}  // namespace korvan::host
