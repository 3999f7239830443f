#pragma once
// The host's drive map as MakeFullPath asks for it.

#include "host/files/FileSystem.h"
#include "runtime/names/FullPath.h"

namespace korvan {

class HostDriveQuery final : public DriveQuery {
 public:
  explicit HostDriveQuery(const host::FileSystem& files) : files_(files) {}

  // Start-up has ended the run when no drive holds the current directory; C: stands in
  // before that.
  int CurrentDrive() const override { return files_.CurrentDrive().value_or(2); }
  std::optional<std::string> CurrentDirectory(int drive) const override {
    return files_.CurrentDirectory(drive);
  }

 private:
  const host::FileSystem& files_;
};

}  // namespace korvan
