#pragma once
// A small board in a temporary directory for end-to-end runs of korvan: the current
// directory bbs/, drive E: (uploads) and drive D: (downloads), and an interpreter that
// keeps a copy of the batch file it was handed, so tests see what it saw.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Expected.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace korvan::test {

class BoardTree {
 public:
  BoardTree();

  // Files below the board's folders.
  std::filesystem::path Bbs(std::string_view relative = "") const;
  std::filesystem::path Upload(std::string_view name) const;  // E:\UPLOAD\name
  std::filesystem::path Area(std::string_view area) const;    // D:\DOWNLOAD\area
  void AddUpload(std::string_view hostName, std::string_view bytes = "upload\n") const;
  void AddArea(std::string_view area, std::string_view filesBbs = "") const;
  void WriteConfig(std::string_view bytes) const;  // bbs/KORVAN.CFG
  // The usual KORVAN.CFG, area ABC and one waiting upload FOO.ZIP ("foo") that the
  // listing names, run with korvan's own interpreter.
  void LayOneWaitingUpload();
  void WriteListing(std::string_view bytes) const;  // bbs/FMS.DIR
  void WriteFile(std::string_view relative, std::string_view bytes) const {
    dir.Write(relative, bytes);
  }

  // Runs korvan in bbs/ with standard output redirected.
  RunResult Run(const std::vector<std::string>& args = {});
  // A shell line that runs korvan in bbs/ with the board's environment (and no COMSPEC
  // but the board's own), with the redirections given, and then writes its exit status
  // to the file rc.
  std::string ShellLine(std::string_view redirections = "") const;
  std::filesystem::path RcFile() const { return dir / "rc"; }

  // The interpreter from now on keeps its copy of the batch file and then hands it to
  // korvan-command, which makes the moves.
  void RecordAndMove();
  // The batch file as the interpreter saw it, or nothing when none ran.
  std::optional<std::string> BatchSeen() const;

  std::map<std::string, std::string> environment;
  TempDir dir;
};

// Every file below a directory, by its path below it, with its modification time and
// bytes: two snapshots that differ show a run that wrote, removed or made something.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);

// A listing line: the name field, columns 14-33, the description from 34, the area.
std::string ListingLine(std::string_view name, std::string_view description, std::string_view area);

// The text as a regular expression that matches exactly it.
std::string RegexLiteral(std::string_view text);

extern const std::string kFoundSettings;    // the five settings lines of the usual file
extern const std::string kDefaultSettings;  // the lines of the missing-file road

// The 25 rows an 80x25 terminal ends with after a run of the usual file that found
// nothing to do.
std::vector<std::string> NothingToDoScreen();

}  // namespace korvan::test
