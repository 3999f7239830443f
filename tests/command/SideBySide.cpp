/*
 * Lays out uploads, areas and a TEMP.BAT on a CommandTree, then runs that batch and collects the
 * result and the files left behind. The constructor builds the batch text line by line while it
 * prepares the host files those lines meet, and writes TEMP.BAT last. The MixedBatch must outlive
 * RunBatch, since it holds the file lock and the read-only mount the run has to meet.
 */
#include "tests/command/SideBySide.h"

#include <sys/mount.h>

#include <cstdio>

namespace korvan::test {

namespace fs = std::filesystem;

namespace {

std::string Numbered(const char* format, std::size_t number) {
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(number));
  return text;
}

}  // namespace

MixedBatch::MixedBatch(CommandTree& tree, std::size_t uploads, std::size_t areas,
                       std::size_t lead) {
  const fs::path download = tree.downloads / "DOWNLOAD";
  for (std::size_t a = 0; a < areas; ++a) fs::create_directories(download / Numbered("A%02u", a));
  fs::create_directories(tree.uploads / "OTHER");
  std::string batch;
  // korvan's shape: the name padded to its 13-character field, then ten blanks.
  const auto move = [&](const std::string& source, const std::string& destination) {
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole source
    // counts as the name. U000.ZIP has 8 characters and gets 13 - 8 + 10 = 15 blanks; a name over
    // 23 would wrap the unsigned count.
    const std::size_t name = source.size() - (source.find_last_of('\\') + 1);
    batch += "MOVE " + source + std::string(13 - name + 10, ' ') + destination + "\r\n";
  };
  const auto area = [&](std::size_t a) { return "D:\\DOWNLOAD\\" + Numbered("A%02u", a % areas); };
  for (std::size_t i = 0; i < lead; ++i) {
    const std::string name = Numbered("L%03u.ZIP", i);
    tree.AddUpload(name, "lead " + name + "\r\n");
    move("E:\\UPLOAD\\" + name, area(i));
  }
  for (std::size_t i = 0; i < uploads; ++i) {
    const std::string name = Numbered("U%03u.ZIP", i);
    // Every third host name in small letters.
    const std::string hostName = i % 3 == 0 ? Numbered("u%03u.zip", i) : name;
    tree.AddUpload(hostName, "upload " + name + "\r\n" + std::string(i % 7 * 100, 'x'));
    switch (i) {
      case 7:
        held_ = std::make_unique<HeldLock>(tree.Upload(hostName));
        break;
      case 13:
        WriteFile(download / Numbered("A%02u", i % areas) / "u013.zip", "another file");
        break;
      case 19:
        move("E:\\UPLOAD\\NOPE.ZIP", area(i));
        break;
      case 25:
        // Upload 24 was moved by the line before, so its source is already gone here.
        move("E:\\UPLOAD\\" + Numbered("U%03u.ZIP", i - 1), area(i + 3));
        break;
      case 31:
        WriteFile(tree.uploads / "UPLOAD/DUP.ZIP", "one");
        WriteFile(tree.uploads / "OTHER/dup.zip", "two");
        move("E:\\UPLOAD\\DUP.ZIP", area(5));
        move("E:\\OTHER\\DUP.ZIP", area(5));
        break;
      case 37: {
        const fs::path ro = download / "RO";
        fs::create_directories(ro);
        // A bind mount ignores MS_RDONLY when first made, so a second call remounts it read-only.
        // The path is stored between the two, so the destructor detaches the mount even if the
        // remount fails; the upload then takes the ordinary move below.
        if (::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0) {
          readOnly_ = ro;
          if (::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
              0) {
            move("E:\\UPLOAD\\" + name, "D:\\DOWNLOAD\\RO");
            continue;
          }
        }
        break;
      }
      case 43:
        batch += "ECHO half-way\r\n";
        break;
      case 49:
        batch += "MOVE E:\\UPLOAD\\" + name + " " + area(i) + "\r\n";
        // Skips the move after the switch, so this upload gets one line only.
        continue;
      case 55:
        move("E:\\UPLOAD\\" + name, "D:\\DOWNLOAD\\NOAREA");
        continue;
      case 61:
        move("D:\\DOWNLOAD\\A02\\U002.ZIP", "E:\\UPLOAD");
        break;
      case 67:
        move("E:\\UPLOAD\\" + Numbered("u%03u.zip", i - 1), area(i));
        break;
      default:
        break;
    }
    move("E:\\UPLOAD\\" + name, area(i));
  }
  WriteFile(tree.Bbs("TEMP.BAT"), batch);
}

MixedBatch::~MixedBatch() {
  if (!readOnly_.empty()) ::umount2(readOnly_.c_str(), MNT_DETACH);
}

BatchOutcome RunBatch(CommandTree& tree, const std::string& threads) {
  // Drops a setting left by an earlier run on the same tree.
  tree.settings.erase("KORVAN_COMMAND_THREADS");
  if (!threads.empty()) tree.settings["KORVAN_COMMAND_THREADS"] = threads;
  BatchOutcome outcome;
  outcome.result = tree.Run({"/C", "TEMP.BAT"});
  outcome.files = tree.Files();
  return outcome;
}

}  // namespace korvan::test
