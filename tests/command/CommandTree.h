#pragma once
// A small tree for runs of korvan-command as a process: bbs/ is the current directory,
// E:\UPLOAD holds the uploads and D:\DOWNLOAD\ABC is an area. D: or E: can be put on a
// file system of the test's own (a tmpfs, a FAT volume) for moves across file systems.
// The program can be run under a wrapper: strace to inject a failure, prlimit, timeout.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace korvan::test {

class CommandTree {
 public:
  CommandTree();

  std::filesystem::path Upload(std::string_view name) const;  // E:\UPLOAD\name
  std::filesystem::path Area(std::string_view name) const;    // D:\DOWNLOAD\ABC\name
  std::filesystem::path Bbs(std::string_view name) const;     // the current directory
  void AddUpload(std::string_view name, std::string_view bytes) const;

  // D: or E: on another directory (a mount point), with its folders made there.
  void PutDownloadsOn(const std::filesystem::path& drive);
  void PutUploadsOn(const std::filesystem::path& drive);

  // Runs korvan-command in bbs/ with the drive settings; under `wrapper` (a program and
  // its words, which then name korvan-command) when one is given.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::vector<std::string>& wrapper = {}) const;

  // Every file below the tree, and below a drive put outside it, by its path relative to
  // that directory, with its bytes; a fifo, socket or device as "<special>".
  std::map<std::string, std::string> Files() const;

  TempDir dir;
  std::map<std::string, std::string> settings;  // more environment for the runs
  std::filesystem::path uploads;                // E:
  std::filesystem::path downloads;              // D:
};

// The words that run a program under strace with system-call failures injected, such
// as "renameat2:error=EINVAL" or "unlink:error=EACCES:when=1"; `path`, when given, limits
// the injections to calls on that file, named by its whole path or by its name alone (in
// a directory held open).
std::vector<std::string> Injecting(const std::vector<std::string>& injections,
                                   const std::optional<std::filesystem::path>& path = {});

// The words of Injecting that also write the system calls named (such as
// "renameat2,flock") to `log`, a line a call, each with its process id first. strace
// injects only into calls it traces: the calls named include the injected ones.
std::vector<std::string> Tracing(std::vector<std::string> injecting,
                                 const std::filesystem::path& log, const std::string& calls);

// The line korvan-command prints for one file moved into D:\DOWNLOAD\ABC.
std::string MoveReport(std::string_view name, std::string_view what);

}  // namespace korvan::test
