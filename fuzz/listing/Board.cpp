/*
 * Keeps one fixed board on disk: Reset() wipes what the last run left and writes the starting
 * state, a run changes it, and Files() and BbsFile() read it back. The starting state lives in
 * constant tables, from which the expected results can be worked out as well, so both sides share
 * one source. Reset() has to come before Files(), since the constructor makes only bbs/ and not
 * the drive trees that Files() walks.
 */
#include "fuzz/listing/Board.h"

#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "fuzz/Expect.h"
#include "fuzz/Scratch.h"

namespace korvan::fuzz {
namespace {

namespace fs = std::filesystem;

}  // namespace

const std::vector<Upload>& Board::Uploads() {
  static const std::vector<Upload> uploads = {
      {"FOO.ZIP"}, {"BAR.ZIP"}, {"clock.zip"}, {"MARBLE.EXE"}, {"HIDDEN.ZIP", true}};
  return uploads;
}

const std::vector<std::string>& Board::Areas() {
  static const std::vector<std::string> areas = {"ABC", "GAM", "UTL"};
  return areas;
}

const BoardFiles& Board::StartingFiles() {
  static const BoardFiles files = [] {
    BoardFiles made;
    for (const Upload& upload : Uploads()) {
      made[std::string(kUploadDir) + "/" + upload.hostName] =
          "the upload " + upload.hostName + "\n";
    }
    const std::string download(kDownloadDir);
    // An upload listed already, by a run whose move did not happen: no second line.
    made[download + "/ABC/FILES.BBS"] =
        "OLD.ZIP       an older file\r\nmarble.exe    listed before\r\n";
    // An end-of-file mark that the first appended line writes over.
    made[download + "/GAM/FILES.BBS"] = "STONES.ZIP    a game\r\n\x1a";
    // The table holds files only, so UTL exists as a directory because of this one; the first line
    // appended there has to create its FILES.BBS.
    made[download + "/UTL/KEEP.TXT"] = "no FILES.BBS here yet\r\n";
    // An upload's name, in other letters, already in an area: the upload stays waiting.
    made[download + "/GAM/bar.zip"] = "an older BAR.ZIP\r\n";
    made[download + "/DOC"] = "a file, not an area\r\n";
    return made;
  }();
  return files;
}

Board::Board() : root_(MakeScratchDirectory()) {
  fs::create_directories(root_ + "/bbs");
}

Board::~Board() {
  // The overload with an error code does not throw for a failed removal, which in a destructor
  // would end the process.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void Board::Reset(std::string_view listing) const {
  // Taking bbs/ away too drops an earlier run's batch file; remove_all counts a path that is not
  // there as no error.
  for (const char* top : {"drive-d", "drive-e", "bbs"}) fs::remove_all(root_ + "/" + top);
  for (const auto& [path, bytes] : StartingFiles()) WriteScratchFile(root_ + "/" + path, bytes);
  for (const Upload& upload : Uploads()) {
    if (!upload.hidden) continue;
    const std::string path = root_ + "/" + std::string(kUploadDir) + "/" + upload.hostName;
    // Hidden as Samba keeps the attribute its clients set.
    constexpr std::string_view kHidden = "0x2";
    Expect(::setxattr(path.c_str(), "user.DOSATTRIB", kHidden.data(), kHidden.size(), 0) == 0,
           "an upload can be hidden");
  }
  WriteScratchFile(root_ + "/bbs/FMS.DIR", listing);
}

BoardFiles Board::Files() const {
  BoardFiles files;
  for (const char* top : {"drive-d", "drive-e"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_ + "/" + top)) {
      // Directories are skipped, so an empty one does not show.
      if (!entry.is_regular_file()) continue;
      files[fs::relative(entry.path(), root_).string()] = ReadScratchFile(entry.path());
    }
  }
  return files;
}

std::optional<std::string> Board::BbsFile(std::string_view name) const {
  const fs::path path = fs::path(root_) / "bbs" / name;
  if (!fs::exists(path)) return std::nullopt;
  return ReadScratchFile(path);
}

std::vector<std::string> Board::DriveSettings() const {
  return {"KORVAN_DRIVE_D=" + root_ + "/drive-d", "KORVAN_DRIVE_E=" + root_ + "/drive-e"};
}

}  // namespace korvan::fuzz
