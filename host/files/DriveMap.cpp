#include "host/files/DriveMap.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files/DosName.h"
#include "host/files/VolumeNames.h"
#include "host/system/HostPath.h"

namespace korvan::host {

namespace {

constexpr int kDriveC = 2;

// Whether path is directory or lies below it.
bool Within(std::string_view path, std::string_view directory) {
  if (directory == "/") return true;
  return path.substr(0, directory.size()) == directory &&
         (path.size() == directory.size() || path[directory.size()] == '/');
}

// Resolves the symbolic links of the absolute path as realpath does, when it exists;
// else leaves it as it is. Each directory on the way that is no link is kept in noLinks, so
// that drives below the same directories ask after each of them once. Where a component
// is a link, or cannot be asked after, realpath resolves the whole path.
void Resolve(std::string& normal, std::vector<std::string>& noLinks) {
  if (normal == "/") return;
  std::size_t at = 0;  // the end of the part known to hold no link
  for (const std::string& known : noLinks) {
    if (known.size() > at && Within(normal, known)) at = known.size();
  }
  std::vector<std::string> found;
  while (at < normal.size()) {
    std::size_t next = normal.find('/', at + 1);
    if (next == std::string::npos) next = normal.size();
    found.emplace_back(normal, 0, next);
    char target[1];
    if (::readlink(found.back().c_str(), target, sizeof target) >= 0 || errno != EINVAL) {
      if (char* resolved = ::realpath(normal.c_str(), nullptr)) {
        normal = resolved;
        ::free(resolved);
      }
      return;
    }
    at = next;
  }
  for (std::string& part : found) noLinks.push_back(std::move(part));
}

// The directory as an absolute path without "." or ".." components or a trailing "/";
// symbolic links resolved when it exists, so that it compares with the current directory.
std::string HostDirectory(const std::string& setting, std::string_view base,
                          std::vector<std::string>& noLinks) {
  std::filesystem::path path(setting);
  if (path.is_relative()) path = std::filesystem::path(base) / path;
  std::string normal = path.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  Resolve(normal, noLinks);
  return normal;
}

// The part of path below root, or nothing when root does not hold it.
std::optional<std::string_view> Below(std::string_view path, std::string_view root) {
  // The root directory already ends in the separator, so the test for one after the prefix would
  // fail for it.
  if (root == "/") return path.substr(1);
  if (path.substr(0, root.size()) != root) return std::nullopt;
  if (path.size() == root.size()) return std::string_view();
  // The prefix must end at a component: "/home/ab" does not lie below "/home/a".
  if (path[root.size()] != '/') return std::nullopt;
  return path.substr(root.size() + 1);
}

}  // namespace

DriveMap::DriveMap(const Environment& environment, std::string_view hostCurrentDirectory)
    : roots_(kDriveCount) {
  const std::string base(hostCurrentDirectory.empty() ? "/" : hostCurrentDirectory);
  roots_[kDriveC] = "/";
  // The current directory as the kernel tells it holds no link, nor does any directory
  // above it: a drive there or below one of them asks after none of them.
  std::vector<std::string> noLinks;
  if (!hostCurrentDirectory.empty() && hostCurrentDirectory.front() == '/') {
    for (std::size_t at = 1; at <= hostCurrentDirectory.size(); ++at) {
      if (at == hostCurrentDirectory.size() || hostCurrentDirectory[at] == '/') {
        noLinks.emplace_back(hostCurrentDirectory.substr(0, at));
      }
    }
  }
  for (int drive = 0; drive < kDriveCount; ++drive) {
    std::string name = "KORVAN_DRIVE_";
    name += static_cast<char>('A' + drive);
    const std::optional<std::string> setting = environment.Get(name);
    if (setting && !setting->empty()) roots_[drive] = HostDirectory(*setting, base, noLinks);
  }
  if (hostCurrentDirectory.empty()) return;
  std::size_t longest = 0;
  std::string_view below;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    if (!roots_[drive]) continue;
    const std::optional<std::string_view> rest = Below(hostCurrentDirectory, *roots_[drive]);
    if (!rest || (currentDrive_ && roots_[drive]->size() <= longest)) continue;
    longest = roots_[drive]->size();
    currentDrive_ = drive;
    below = *rest;
  }
  if (currentDrive_) TakeCurrentDirectory(below);
}

void DriveMap::TakeCurrentDirectory(std::string_view below) {
  // Each component by the rules of the volume it lies on: on a FAT volume the kernel
  // mounts, the short name DOS sees.
  VolumeNames volumes;
  std::string parent = *roots_[*currentDrive_];
  std::size_t start = 0;
  while (start < below.size()) {
    std::size_t end = below.find('/', start);
    if (end == std::string_view::npos) end = below.size();
    const std::string_view hostName = below.substr(start, end - start);
    start = end + 1;
    if (hostName.empty()) continue;
    // Asked with the directory that holds the component, so parent may be extended only
    // afterwards.
    std::optional<std::string> folded = volumes.FoldedNameIn(parent, hostName);
    parent = JoinHostPath(parent, hostName);
    if (!folded) {
      // One such component clears the flag for good. The capitals of its host name take its place,
      // so the path keeps all its components.
      currentDirectoryNamed_ = false;
      folded = FoldName(hostName);
    }
    if (!currentDirectory_.empty()) currentDirectory_ += '\\';
    currentDirectory_ += *folded;
    currentComponents_.push_back(CurrentComponent{std::string(hostName), std::move(*folded)});
  }
}

const std::optional<std::string>& DriveMap::Root(int drive) const {
  // An index outside the table throws std::out_of_range here, whereas CurrentDirectory answers it
  // with nothing.
  return roots_.at(drive);
}

std::optional<std::string> DriveMap::CurrentDirectory(int drive) const {
  if (drive < 0 || drive >= kDriveCount || !roots_[drive]) return std::nullopt;
  if (currentDrive_ && drive == *currentDrive_) return currentDirectory_;
  return std::string();
}

std::string HostCurrentDirectory() {
  std::filesystem::path cwd;
  std::error_code failed;
  // This overload reports a failure, such as a removed working directory, through failed instead
  // of throwing.
  cwd = std::filesystem::current_path(failed);
  return failed ? std::string() : cwd.string();
}

}  // namespace korvan::host
