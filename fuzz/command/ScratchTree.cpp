/*
 * Keeps a directory tree on disk equal to a table of paths and contents, so that inputs start
 * alike. Reset compares what Entries finds with Starting plus the batch, removes what does not
 * belong, then makes what is missing or changed. The drives come into being with the first Reset,
 * so a listing by Outside can be compared only with one taken after it.
 */
#include "fuzz/command/ScratchTree.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/Expect.h"
#include "fuzz/Scratch.h"

namespace korvan::fuzz {
namespace {

namespace fs = std::filesystem;

void Collect(const std::string& root, const fs::path& from, TreeEntries& entries) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
    const std::string key = entry.path().string().substr(root.size() + 1);
    // The status is that of the entry itself, so a symbolic link counts as other and is not
    // followed.
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      entries[key] = "<directory>";
    } else if (fs::is_regular_file(status)) {
      entries[key] = "=" + ReadScratchFile(entry.path());
    } else if (fs::is_fifo(status)) {
      // Only the kind is recorded, as opening a fifo to read can block until a writer comes.
      entries[key] = "<fifo>";
    } else {
      entries[key] = "<other>";
    }
  }
}

constexpr const char* kDrives[] = {"c", "d", "e"};
constexpr const char* kFifos[] = {"d/DOWNLOAD/ABC/PIPE.ZIP", "c/BBS/WAIT.BAT"};

}  // namespace

const TreeEntries& ScratchTree::Starting() {
  static const TreeEntries entries = [] {
    TreeEntries made;
    for (const char* directory : {"c", "c/BBS", "d", "d/DOWNLOAD", "d/DOWNLOAD/ABC",
                                  "d/DOWNLOAD/XYZ", "e", "e/UPLOAD", "e/OTHER"}) {
      made[directory] = "<directory>";
    }
    for (const char* upload :
         {"FOO.ZIP", "BAR.ZIP", "notes.txt", "PIPE.ZIP", "TAKEN.ZIP", "BUSY.ZIP", "README"}) {
      // The text names its own upload, so the contents still tell which file it was after a move.
      made[std::string("e/UPLOAD/") + upload] = std::string("=the upload ") + upload + "\n";
    }
    made["e/OTHER/FOO.ZIP"] = "=a second upload named FOO.ZIP\n";
    made["d/DOWNLOAD/ABC/FILES.BBS"] = "=OLD.ZIP       an older file\r\n";
    made["d/DOWNLOAD/ABC/taken.zip"] = "=already in the area\n";
    made["d/DOWNLOAD/XYZ/FILES.BBS"] = "=";
    made["c/BBS/NEXT.BAT"] = "=ECHO next\r\nMOVE E:\\UPLOAD\\BAR.ZIP D:\\DOWNLOAD\\XYZ\r\n";
    made["c/BBS/TEMP.BAT"] = "=";  // the input
    for (const char* fifo : kFifos) made[fifo] = "<fifo>";
    return made;
  }();
  return entries;
}

ScratchTree::ScratchTree() : root_(MakeScratchDirectory()) {
  WriteScratchFile(root_ + "/outside/KEEP.TXT", "outside every drive\n");
}

ScratchTree::~ScratchTree() {
  if (held_ >= 0) ::close(held_);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void ScratchTree::Reset(std::string_view batch) {
  // Only what the last input changed is made anew: far quicker than the whole tree.
  TreeEntries wanted = Starting();
  wanted["c/BBS/TEMP.BAT"] = "=" + std::string(batch);
  const TreeEntries found = Entries();
  // Backwards, the sorted paths give what is inside a directory before the directory itself. A
  // FOO.ZIP moved to d/DOWNLOAD/ABC is removed here, and the loop below writes it again under
  // e/UPLOAD.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const auto want = wanted.find(it->first);
    if (want == wanted.end() || (want->second != it->second && want->second.front() != '=')) {
      fs::remove_all(root_ + "/" + it->first);
    }
  }
  bool heldAnew = held_ < 0;
  for (const auto& [path, what] : wanted) {
    const auto there = found.find(path);
    if (there != found.end() && there->second == what) continue;
    const std::string at = root_ + "/" + path;
    if (what == "<directory>") {
      fs::create_directories(at);
    } else if (what == "<fifo>") {
      fs::create_directories(fs::path(at).parent_path());
      Expect(::mkfifo(at.c_str(), 0644) == 0, "a fifo can be made");
    } else {
      // Removing first clears a directory or fifo that took the path; opening a fifo to write
      // could block.
      if (there != found.end()) fs::remove_all(at);
      WriteScratchFile(at, std::string_view(what).substr(1));
      // A rewritten upload is a new file, while the old descriptor still refers to the former one,
      // so the lock must be taken again.
      heldAnew = heldAnew || path == kHeldUpload;
    }
  }
  if (!heldAnew) return;
  if (held_ >= 0) ::close(held_);
  const std::string held = root_ + "/" + std::string(kHeldUpload);
  // A flock belongs to the open file description, so a separate open in this same process meets
  // the lock too. LOCK_NB turns a conflict into a failure instead of a wait.
  held_ = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
  Expect(held_ >= 0 && ::flock(held_, LOCK_EX | LOCK_NB) == 0, "an upload can be held locked");
}

TreeEntries ScratchTree::Entries() const {
  TreeEntries entries;
  for (const char* drive : kDrives) {
    if (!fs::exists(root_ + "/" + drive)) continue;
    entries[drive] = "<directory>";
    Collect(root_, root_ + "/" + drive, entries);
  }
  return entries;
}

TreeEntries ScratchTree::Outside() const {
  TreeEntries entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
    entries[entry.path().filename().string()] = "<entry>";
  }
  Collect(root_, root_ + "/outside", entries);
  return entries;
}

std::vector<std::string> ScratchTree::DriveSettings() const {
  return {"KORVAN_DRIVE_C=" + root_ + "/c", "KORVAN_DRIVE_D=" + root_ + "/d",
          "KORVAN_DRIVE_E=" + root_ + "/e"};
}

}  // namespace korvan::fuzz
