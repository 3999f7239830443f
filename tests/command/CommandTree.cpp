/*
 * Builds a temporary directory tree that stands for the drives E: and D:, runs korvan-command in
 * it as a child process and collects what the run left on disk. The two drive paths are the shared
 * state: the path helpers, the environment of a run and the file listing all read them, so a drive
 * has to be moved before files are placed on it. The free functions build the words of a strace
 * command line, which a run takes as its wrapper, and the report line to compare the output with.
 */
#include "tests/command/CommandTree.h"

#include <algorithm>

namespace korvan::test {

namespace fs = std::filesystem;

// The directory is declared ahead of the two drive paths, so it exists when they are formed from
// it.
CommandTree::CommandTree() : uploads(dir / "e"), downloads(dir / "d") {
  dir.MakeDir("bbs");
  PutUploadsOn(uploads);
  PutDownloadsOn(downloads);
}

fs::path CommandTree::Upload(std::string_view name) const {
  return uploads / "UPLOAD" / name;
}

fs::path CommandTree::Area(std::string_view name) const {
  return downloads / "DOWNLOAD/ABC" / name;
}

fs::path CommandTree::Bbs(std::string_view name) const {
  return dir / "bbs" / name;
}

void CommandTree::AddUpload(std::string_view name, std::string_view bytes) const {
  WriteFile(Upload(name), bytes);
}

// Files already on the former drive stay there; existing folders on the new one are accepted.
void CommandTree::PutDownloadsOn(const fs::path& drive) {
  downloads = drive;
  fs::create_directories(downloads / "DOWNLOAD/ABC");
}

void CommandTree::PutUploadsOn(const fs::path& drive) {
  uploads = drive;
  fs::create_directories(uploads / "UPLOAD");
}

RunResult CommandTree::Run(const std::vector<std::string>& args, const std::string& input,
                           const std::vector<std::string>& wrapper) const {
  RunOptions options;
  options.workingDirectory = dir / "bbs";
  options.environment["KORVAN_DRIVE_E"] = uploads.string();
  options.environment["KORVAN_DRIVE_D"] = downloads.string();
  // insert keeps a key that is already there, so the settings can add variables but not replace
  // the two drives.
  options.environment.insert(settings.begin(), settings.end());
  options.input = input;
  const fs::path program = BuiltProgram("korvan-command");
  if (wrapper.empty()) return RunProgram(program, args, options);
  // The wrapper's first word is the program started; {"timeout", "5"} gives the words 5,
  // korvan-command's path, then its arguments.
  std::vector<std::string> words(wrapper.begin() + 1, wrapper.end());
  words.push_back(program.string());
  words.insert(words.end(), args.begin(), args.end());
  return RunProgram(wrapper.front(), words, options);
}

std::map<std::string, std::string> CommandTree::Files() const {
  std::map<std::string, std::string> files;
  const auto inTree = [&](const fs::path& drive) {
    // The closing slash keeps a sibling such as /tmp/ab from passing as part of /tmp/a.
    return drive.string().starts_with(dir.path().string() + "/");
  };
  std::vector<std::pair<fs::path, std::string>> roots = {{dir.path(), "tree"}};
  // A drive inside the tree is already listed there, as tree/e/UPLOAD/FOO.ZIP; one outside gives
  // E:/UPLOAD/FOO.ZIP.
  if (!inTree(uploads)) roots.emplace_back(uploads, "E:");
  if (!inTree(downloads)) roots.emplace_back(downloads, "D:");
  for (const auto& [root, label] : roots) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_directory()) continue;
      const std::string key = label + "/" + fs::relative(entry.path(), root).string();
      // Reading a fifo could block for good, so special files are named but not opened.
      files[key] = entry.is_regular_file() ? ReadFile(entry.path()) : "<special>";
    }
  }
  return files;
}

std::vector<std::string> Injecting(const std::vector<std::string>& injections,
                                   const std::optional<fs::path>& path) {
  // In a sanitizer build the leak check cannot run under ptrace; the other checks do.
  std::vector<std::string> words = {
      "/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0"};
  if (path) {
    // By its whole path, and by its name in a directory held open.
    words.push_back("-P");
    // The weak form also accepts a file that does not exist yet.
    words.push_back(fs::weakly_canonical(*path).string());
    words.push_back("-P");
    words.push_back(path->filename().string());
  }
  for (const std::string& injection : injections) {
    words.push_back("-e");
    words.push_back("inject=" + injection);
  }
  // Ends strace's own options; what follows is the program to run.
  words.push_back("--");
  return words;
}

std::vector<std::string> Tracing(std::vector<std::string> injecting, const fs::path& log,
                                 const std::string& calls) {
  // The words must come from Injecting: its "/dev/null" is the place the log's path takes, and the
  // result is used unchecked.
  const auto output = std::find(injecting.begin(), injecting.end(), "/dev/null");
  *output = log.string();
  injecting.insert(output + 1, {"-e", "trace=" + calls});
  return injecting;
}

std::string MoveReport(std::string_view name, std::string_view what) {
  return "E:\\UPLOAD\\" + std::string(name) + " => D:\\DOWNLOAD\\ABC\\" + std::string(name) + " [" +
         std::string(what) + "]\r\n";
}

}  // namespace korvan::test
