#pragma once
// What the micro-benchmarks stand on: a scratch directory on the host's file system,
// listing lines and upload names shaped like a real board's, and a host and run-time
// made the way the program makes them, with drives E: and D: on the scratch directory.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/Host.h"
#include "runtime/Runtime.h"

namespace korvan::bench {

// A fresh directory below TMPDIR (or /tmp), removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// Sets a directory's modification time an hour back, so that the host trusts its
// index from the first reading on (as for any directory not changed in the last moments).
void SettleDirectory(const std::filesystem::path& directory);

// count distinct upload names in capitals, valid 8.3 names, the same for the same seed.
std::vector<std::string> UploadNames(std::size_t count, unsigned seed);

// The host spelling of an upload name: capitals, small letters or mixed, by index.
std::string HostSpelling(const std::string& name, std::size_t index);

// A listing line: the 13-character name field, size and date in columns 14 to 33, a
// description of 46 characters from column 34, the area in the last 3 characters.
std::string ListingLine(std::string_view name, std::string_view area, std::size_t index);

// A host on the real file system, with E: on dir/e and D: on dir/d, no terminal, output
// redirected, and the run-time services over it.
class MicroHost {
 public:
  explicit MicroHost(const std::filesystem::path& dir);
  host::Host host;
  Runtime run;
};

}  // namespace korvan::bench
