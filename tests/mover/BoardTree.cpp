/*
 * Lays a throwaway board on disk for end-to-end tests, runs korvan on it, and supplies the texts
 * and comparisons that results are held against. The constructor makes the folders and fills a map
 * of environment variables; the methods that lay files write below the same temporary directory.
 * Run and ShellLine read the map at the moment they are called, so a change to it, by a test or by
 * a method that swaps the interpreter, must come first.
 */
#include "tests/mover/BoardTree.h"

#include <sys/stat.h>

#include "tests/support/Tmux.h"

namespace korvan::test {

const std::string kFoundSettings =
    "Config File in use:.........................................KORVAN.CFG\r\n"
    "Find the file name from:....................................FMS.DIR\r\n"
    "Look in this directory for files ...........................E:\\UPLOAD\r\n"
    "Put the files in the directory off of this one..............D:\\DOWNLOAD\r\n"
    "Description Length is....................................... 46\r\n"
    "Working \r\n";

const std::string kDefaultSettings =
    "Config file not found!\r\n"
    "You Specified KORVAN.CFG and it just isn't there.\r\n"
    "I'm using the hard coded defaults!\r\n"
    "\r\n"
    "Config File in use:.........................................Hard Coded Defaults!\r\n"
    "Find the file name from:....................................FMS.DIR\r\n"
    "Look in this directory for files ...........................E:\\UPLOAD\r\n"
    "Put the files in the directory off of this one..............D:\\DOWNLOAD\r\n"
    "Description Length is....................................... 46\r\n"
    "Working \r\n";

std::vector<std::string> NothingToDoScreen() {
  std::vector<std::string> rows = {
      kBanner,
      "",
      "Config File in use:.........................................KORVAN.CFG",
      "Find the file name from:....................................FMS.DIR",
      "Look in this directory for files ...........................E:\\UPLOAD",
      "Put the files in the directory off of this one..............D:\\DOWNLOAD",
      "Description Length is....................................... 46",
      "",
      "",
      "",
      "",
      "Nothing to do!  Hey Cool, I'm outta here!",
  };
  // Twelve rows are listed above, so this adds 13 empty ones for the blank rest of the screen.
  rows.resize(25);
  return rows;
}

BoardTree::BoardTree() {
  dir.MakeDir("bbs");
  dir.MakeDir("e/UPLOAD");
  dir.MakeDir("d/DOWNLOAD");
  // TEMP.BAT is a relative name, so the script copies the one in the directory it is started in.
  // It carries out no moves, so uploads stay where they are.
  const std::filesystem::path recorder =
      dir.Write("bin/interpreter", "#!/bin/sh\ncp TEMP.BAT " + (dir / "seen.bat").string() + "\n");
  std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
  environment["KORVAN_DRIVE_E"] = (dir / "e").string();
  environment["KORVAN_DRIVE_D"] = (dir / "d").string();
  environment["COMSPEC"] = recorder.string();
}

std::filesystem::path BoardTree::Bbs(std::string_view relative) const {
  return dir / "bbs" / relative;
}
std::filesystem::path BoardTree::Upload(std::string_view name) const {
  return dir / "e/UPLOAD" / name;
}
std::filesystem::path BoardTree::Area(std::string_view area) const {
  return dir / "d/DOWNLOAD" / area;
}

void BoardTree::AddUpload(std::string_view hostName, std::string_view bytes) const {
  test::WriteFile(Upload(hostName), bytes);
}

void BoardTree::AddArea(std::string_view area, std::string_view filesBbs) const {
  std::filesystem::create_directories(Area(area));
  // An empty text leaves the area without a FILES.BBS instead of giving it an empty one.
  if (!filesBbs.empty()) test::WriteFile(Area(area) / "FILES.BBS", filesBbs);
}

void BoardTree::LayOneWaitingUpload() {
  // With the constructor's recorder still set, the batch would be copied but nothing moved. This
  // also undoes an earlier RecordAndMove, so call that one afterwards.
  environment.erase("COMSPEC");
  WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  AddArea("ABC");
  AddUpload("FOO.ZIP", "foo");
  WriteListing(ListingLine("FOO.ZIP", "a file", "ABC") + "\r\n");
}

void BoardTree::WriteConfig(std::string_view bytes) const {
  test::WriteFile(Bbs("KORVAN.CFG"), bytes);
}
void BoardTree::WriteListing(std::string_view bytes) const {
  test::WriteFile(Bbs("FMS.DIR"), bytes);
}

RunResult BoardTree::Run(const std::vector<std::string>& args) {
  RunOptions options;
  options.workingDirectory = Bbs();
  options.environment = environment;
  return RunProgram(BuiltProgram("korvan"), args, options);
}

std::string BoardTree::ShellLine(std::string_view redirections) const {
  std::string line = "cd " + Bbs().string() + " && env -u COMSPEC";
  // The -u option drops an inherited COMSPEC before these pairs are set, so one in the map still
  // takes effect. Values go in unquoted and must be free of blanks and shell characters.
  for (const auto& [name, value] : environment) line += " " + name + "=" + value;
  line += " " + BuiltProgram("korvan").string();
  if (!redirections.empty()) line += " " + std::string(redirections);
  return WithExitStatus(line, RcFile().string());
}

void BoardTree::RecordAndMove() {
  // The copy is taken before the moves begin, and exec makes korvan-command's exit status the
  // script's own.
  const std::filesystem::path interpreter = dir.Write(
      "bin/recording-mover", "#!/bin/sh\ncp TEMP.BAT " + (dir / "seen.bat").string() + "\nexec " +
                                 BuiltProgram("korvan-command").string() + " \"$@\"\n");
  std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
  environment["COMSPEC"] = interpreter.string();
}

std::optional<std::string> BoardTree::BatchSeen() const {
  if (!std::filesystem::exists(dir / "seen.bat")) return std::nullopt;
  return ReadFile(dir / "seen.bat");
}

std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    // The nanoseconds are not padded: 12 s and 5 ns give "12.5 ". The text is good for comparing,
    // not for reading as a number. Directories get this entry too.
    std::string facts =
        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " ";
    if (entry.is_regular_file()) facts += ReadFile(entry.path());
    files[fs::relative(entry.path(), root).string()] = facts;
  }
  return files;
}

std::string RegexLiteral(std::string_view text) {
  std::string literal;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) literal += '\\';
    literal += c;
  }
  return literal;
}

std::string ListingLine(std::string_view name, std::string_view description,
                        std::string_view area) {
  std::string line(name);
  // The resizes fix the columns by padding or cutting: "FOO.ZIP" gains 6 blanks to reach 13, the
  // next 19 characters make 32, and one more blank brings the description to column 34. It fills
  // 46 columns, so the area starts at column 80.
  line.resize(13, ' ');
  line += " 12345 06-04-95 SYS";
  line.resize(33, ' ');
  line += description;
  line.resize(33 + 46, ' ');
  line += area;
  return line;
}

}  // namespace korvan::test
