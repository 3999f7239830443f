#pragma once
// A small board in a temporary directory for the listing-scan harness: bbs/ (where
// korvan runs), drive E: (uploads in E:\UPLOAD) and drive D: (areas ABC, GAM and UTL
// in D:\DOWNLOAD, and a plain file DOC where an area might be looked for). Every input
// starts from the same board; Files() tells what the board holds afterwards.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::fuzz {

// A file of the board, by its host path below the board's root ("drive-e/UPLOAD/FOO.ZIP").
using BoardFiles = std::map<std::string, std::string>;

struct Upload {
  std::string hostName;
  bool hidden = false;  // a hidden file is not a waiting upload
};

inline constexpr std::string_view kUploadDir = "drive-e/UPLOAD";
inline constexpr std::string_view kDownloadDir = "drive-d/DOWNLOAD";

class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // The board as every input finds it, with the listing in bbs/FMS.DIR.
  void Reset(std::string_view listing) const;
  // Every regular file below drive-d/ and drive-e/, with its bytes.
  BoardFiles Files() const;
  // The bytes of a file of bbs/, or nothing when it is not there.
  std::optional<std::string> BbsFile(std::string_view name) const;

  // The environment entries that map the drives.
  std::vector<std::string> DriveSettings() const;
  // The host path of bbs/, the current directory of a run on the board.
  std::string BbsDirectory() const { return root_ + "/bbs"; }

  static const std::vector<Upload>& Uploads();
  static const std::vector<std::string>& Areas();  // the area directories, in capitals
  static const BoardFiles& StartingFiles();

 private:
  std::string root_;
};

}  // namespace korvan::fuzz
