/*
 * Builds a file system of the wanted kind, mounts it on the caller's directory and takes it down
 * again. The table in RecipeOf says how each kind is made; Able checks the host against it, and
 * Make runs only when Able finds nothing lacking. So skipReason_ is set for a host that cannot
 * have the volume and failure_ for a step that went wrong, not both. Image files and overlay
 * layers live in scratch_, which must outlast the mount.
 */
#include "tests/support/Volume.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/StoredAttributes.h"

namespace korvan::test {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMiB = 1024 * 1024;

// mkfs is null and imageBytes 0 for the kinds that need no image. With loop set and no driver,
// mount attaches the device itself; with a driver, Make attaches it through losetup and keeps it
// in loopDevice_.
struct Recipe {
  VolumeKind kind;
  VolumeTraits traits;
  const char* kernelType;  // as /proc/filesystems names what the mount needs
  const char* mkfs;        // the program that makes it, and its options
  std::vector<std::string> mkfsArgs;
  const char* driver;  // the FUSE driver, or nullptr for a kernel mount
  std::uintmax_t imageBytes;
  bool loop;  // on a loop device
};

// Each VolumeKind must have a row, because the search result is dereferenced as it is. The table
// is static, so the references handed out stay valid.
const Recipe& RecipeOf(VolumeKind kind) {
  // The smallest images the tools accept, or a little more; the images are sparse.
  // fusefat refuses every name outside ASCII ("Operation not permitted").
  // clang-format off
  static const Recipe kRecipes[] = {
      {VolumeKind::kExt4, {"Ext4", StoredAttributes::kDosAttrib, true}, "ext4", "mkfs.ext4", {"-q", "-F"}, nullptr, 32 * kMiB, true},
      {VolumeKind::kXfs, {"Xfs", StoredAttributes::kDosAttrib, true}, "xfs", "mkfs.xfs", {"-q"}, nullptr, 320 * kMiB, true},
      {VolumeKind::kBtrfs, {"Btrfs", StoredAttributes::kDosAttrib, true}, "btrfs", "mkfs.btrfs", {"-q"}, nullptr, 128 * kMiB, true},
      {VolumeKind::kTmpfs, {"Tmpfs", StoredAttributes::kDosAttrib, true}, "tmpfs", nullptr, {}, nullptr, 0, false},
      {VolumeKind::kOverlay, {"Overlay", StoredAttributes::kDosAttrib, true}, "overlay", nullptr, {}, nullptr, 0, false},
      {VolumeKind::kFat, {"Fat", StoredAttributes::kNone, false}, "fuse", "mkfs.vfat", {}, "fusefat", 64 * kMiB, false},
      {VolumeKind::kExfat, {"Exfat", StoredAttributes::kNone, true}, "fuseblk", "mkfs.exfat", {}, "mount.exfat-fuse", 64 * kMiB, true},
      {VolumeKind::kNtfs, {"Ntfs", StoredAttributes::kNtfs, true}, "fuse", "mkfs.ntfs", {"-F", "-f", "-q"}, "ntfs-3g", 64 * kMiB, false},
  };
  // clang-format on
  return *std::find_if(std::begin(kRecipes), std::end(kRecipes),
                       [&](const Recipe& recipe) { return recipe.kind == kind; });
}

bool KernelHas(std::string_view type) {
  std::ifstream list("/proc/filesystems");
  std::string line;
  while (std::getline(list, line)) {
    // A line is "nodev", a tab and the type, or just a tab and the type, so the type is what
    // follows the last tab.
    const std::size_t tab = line.rfind('\t');
    if (tab != std::string::npos && line.substr(tab + 1) == type) return true;
  }
  return false;
}

// The device a path lives on, for telling a mount from the directory under it.
dev_t DeviceOf(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_dev : 0;
}

std::string CommandLine(std::string_view command, const std::vector<std::string>& args) {
  std::string line(command);
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

}  // namespace

const VolumeTraits& TraitsOf(VolumeKind kind) {
  return RecipeOf(kind).traits;
}

fs::path SystemProgram(std::string_view name) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const fs::path program = fs::path(dir) / name;
    if (::access(program.c_str(), X_OK) == 0) return program;
  }
  return {};
}

Volume::Volume(VolumeKind kind, const fs::path& at) : kind_(kind), at_(at) {
  if (Able()) Make();
}

// Unmounts before the members go: scratch_ holds the image or the layers that the mount still
// uses.
Volume::~Volume() {
  Unmount();
}

bool Volume::Able() {
  const Recipe& recipe = RecipeOf(kind_);
  const std::string name = recipe.traits.name;
  if (::geteuid() != 0) {
    skipReason_ = "mounting the " + name + " volume needs root";
  } else if (!KernelHas(recipe.kernelType)) {
    skipReason_ = std::string("the kernel has no ") + recipe.kernelType + " file system";
  } else if (recipe.driver != nullptr && ::access("/dev/fuse", R_OK | W_OK) != 0) {
    skipReason_ = "no /dev/fuse for the FUSE driver " + std::string(recipe.driver);
  } else {
    // A null entry is a program the kind does not need: ext4 checks mkfs.ext4 and losetup, NTFS
    // checks mkfs.ntfs and ntfs-3g.
    for (const char* program : {recipe.mkfs, recipe.driver, recipe.loop ? "losetup" : nullptr}) {
      if (program != nullptr && SystemProgram(program).empty()) {
        skipReason_ = std::string(program) + " is not installed (scripts/install-deps brings it)";
        return false;
      }
    }
    if (recipe.loop && RunProgram(SystemProgram("losetup"), {"--find"}).exitCode != 0) {
      skipReason_ = "no free loop device";
    }
  }
  return skipReason_.empty();
}

bool Volume::Tool(std::string_view command, const std::vector<std::string>& args) {
  const RunResult result = RunProgram(SystemProgram(command), args);
  if (result.exitCode == 0) return true;
  failure_ = CommandLine(command, args) + " ended with " + std::to_string(result.exitCode) + ": " +
             result.output + result.errors;
  return false;
}

void Volume::Make() {
  const Recipe& recipe = RecipeOf(kind_);
  // Taken before the mount, to compare with the device number afterwards; a difference shows that
  // something is now mounted there.
  const dev_t under = DeviceOf(at_);
  if (kind_ == VolumeKind::kTmpfs) {
    tmpfs_.emplace(64 * kMiB, 4096, at_);
    mounted_ = tmpfs_->mounted();
    if (!mounted_) failure_ = "mounting a tmpfs on " + at_.string() + " failed";
    return;
  }
  if (kind_ == VolumeKind::kOverlay) {
    fs::create_directory(scratch_ / "lower");
    mounted_ = MountOverlay((scratch_ / "lower").string());
    return;
  }

  const std::string image = (scratch_ / "volume.img").string();
  WriteFile(image, "");
  // Extends the empty file without writing data, so even the 320 MiB image takes almost no space
  // until mkfs writes its structures.
  fs::resize_file(image, recipe.imageBytes);
  std::vector<std::string> mkfsArgs = recipe.mkfsArgs;
  mkfsArgs.push_back(image);
  if (!Tool(recipe.mkfs, mkfsArgs)) return;
  const std::string target = at_.string();
  if (recipe.driver == nullptr) {
    // util-linux sets the loop device up, and lets it go at the unmount.
    if (!Tool("mount", {"-t", recipe.kernelType, "-o", "loop", image, target})) return;
  } else if (recipe.loop) {
    const RunResult attached = RunProgram(SystemProgram("losetup"), {"--find", "--show", image});
    if (attached.exitCode != 0) {
      failure_ = "losetup --find --show " + image + ": " + attached.errors;
      return;
    }
    // Only the first line, without its newline. It is stored before the driver starts, so that
    // Unmount detaches the device even if the driver fails.
    loopDevice_ = attached.output.substr(0, attached.output.find('\n'));
    // libfuse 2 mounts on a directory with contents only when told to.
    if (!Tool(recipe.driver, {"-o", "nonempty", loopDevice_, target})) return;
  } else if (kind_ == VolumeKind::kFat) {
    if (!Tool(recipe.driver, {"-o", "rw+,nonempty", image, target})) return;  // rw+: writable
  } else {
    if (!Tool(recipe.driver, {image, target})) return;
  }
  // fusefat ends with 0 even when it could not mount.
  mounted_ = DeviceOf(at_) != under;
  if (!mounted_) {
    failure_ = std::string(recipe.driver != nullptr ? recipe.driver : "mount") +
               " ended, but nothing is mounted on " + target;
  }
}

// Each call takes a new upper and work directory, since an upper layer used before may now be a
// lower one. Both lie in scratch_ because overlayfs wants them on one file system.
bool Volume::MountOverlay(const std::string& lower) {
  ++layers_;
  const fs::path upper = scratch_ / ("upper" + std::to_string(layers_));
  const fs::path work = scratch_ / ("work" + std::to_string(layers_));
  fs::create_directory(upper);
  fs::create_directory(work);
  const std::string options =
      "lowerdir=" + lower + ",upperdir=" + upper.string() + ",workdir=" + work.string();
  if (::mount("korvan-test", at_.c_str(), "overlay", 0, options.c_str()) == 0) return true;
  failure_ = "mounting an overlayfs with " + options + " failed: " + std::strerror(errno);
  return false;
}

void Volume::SealLowerLayer() {
  if (kind_ != VolumeKind::kOverlay || !mounted_) return;
  // The old mount has to go first: its upper directory becomes a lower layer, and a second mount
  // on at_ would only cover it.
  Unmount();
  // The layers so far, the newest on top, become the lower layers.
  std::string lowers;
  // overlayfs puts the leftmost lower directory on top: with layers_ at 2 the list is upper2,
  // upper1, lower, and MountOverlay then adds upper3 for new writes.
  for (int layer = layers_; layer >= 1; --layer) {
    lowers += (scratch_ / ("upper" + std::to_string(layer))).string() + ":";
  }
  mounted_ = MountOverlay(lowers + (scratch_ / "lower").string());
}

bool Volume::MarkHidden(const fs::path& file) const {
  switch (traits().attributes) {
    case StoredAttributes::kDosAttrib:
      MarkWithSetfattr(file, "\"0x2\"");  // the text 0x2, the old form; throws when refused
      return true;
    case StoredAttributes::kNtfs:
      // Unquoted, the value is four raw bytes, with the hidden bit in the last. A refusal here
      // returns false, where MarkWithSetfattr throws.
      return RunProgram(SystemProgram("setfattr"),
                        {"-n", "system.ntfs_attrib_be", "-v", "0x00000002", file.string()})
                 .exitCode == 0;
    case StoredAttributes::kNone:
      break;
  }
  return false;
}

// Make passed the mount point to the driver as an argument of its own, so the driver is found by a
// whole argument equal to at_. mounted_ stays true, leaving the dead mount for Unmount to take
// away.
bool Volume::KillDriver() const {
  if (RecipeOf(kind_).driver == nullptr || !mounted_) return false;
  bool killed = false;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    // Only all-digit names are process ids, and stoi below relies on that.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "cmdline");
    std::string arg;
    bool ours = false;
    while (std::getline(file, arg, '\0')) ours = ours || arg == at_.string();
    if (ours && ::kill(std::stoi(pid), SIGKILL) == 0) killed = true;
  }
  return killed;
}

void Volume::Unmount() {
  if (tmpfs_) {
    tmpfs_.reset();
  } else if (mounted_) {
    // A FUSE driver may still be busy for a moment after the last file was closed.
    int tries = 0;
    // Only EBUSY is retried, with up to 99 pauses of 20 ms, about two seconds. Another error ends
    // the loop with tries below 100, so the detach is left out.
    while (::umount2(at_.c_str(), 0) != 0 && errno == EBUSY && ++tries < 100) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (tries == 100) ::umount2(at_.c_str(), MNT_DETACH);
  }
  mounted_ = false;
  // Outside the branches above, because a device can be attached although the driver never mounted
  // it; after the unmount, since a mount keeps the device busy.
  if (!loopDevice_.empty()) {
    RunProgram(SystemProgram("losetup"), {"-d", loopDevice_});  // still busy: let go when free
    loopDevice_.clear();
  }
}

}  // namespace korvan::test
