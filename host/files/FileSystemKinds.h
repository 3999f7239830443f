#pragma once
// The kinds of file system the host tells apart by the f_type that statfs gives.

namespace korvan::host {

constexpr long kMsdosMagic = 0x4d44;  // vfat and msdos

// Linux's own local file systems. Their "system." names hold no NTFS attributes, so
// asking there after them is a call spent on a refusal; they stamp a change time at each
// change of a file once its times were looked at, a close on them reporting nothing the
// writes did not, so a file may be kept open there from one append to the next; and a
// read of one of their directories that leaves room for another entry has reached its
// end.
constexpr bool IsLinuxOwnFileSystem(long type) {
  constexpr long kExt4Magic = 0xEF53;  // ext2, ext3 and ext4
  constexpr long kXfsMagic = 0x58465342;
  constexpr long kBtrfsMagic = 0x9123683E;
  constexpr long kTmpfsMagic = 0x01021994;
  return type == kExt4Magic || type == kXfsMagic || type == kBtrfsMagic || type == kTmpfsMagic;
}

}  // namespace korvan::host
