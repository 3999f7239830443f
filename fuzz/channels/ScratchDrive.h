#pragma once
// A drive for a harness that reads real files: D: on a fresh temporary directory, which
// is also the current directory, with the host's file services and channels on it. The
// directory and what is in it are removed when the drive goes.

#include <string>
#include <string_view>

#include "host/files/FileSystem.h"
#include "runtime/channels/HostDriveQuery.h"

namespace korvan::fuzz {

class ScratchDrive {
 public:
  ScratchDrive();
  ~ScratchDrive();
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;

  // Replaces the bytes of a file in the directory (the name is a host name).
  void WriteFile(std::string_view name, std::string_view bytes) const;

  host::FileSystem& files() { return files_; }
  const DriveQuery& query() const { return query_; }

 private:
  std::string directory_;
  host::FileSystem files_;
  HostDriveQuery query_;
};

}  // namespace korvan::fuzz
