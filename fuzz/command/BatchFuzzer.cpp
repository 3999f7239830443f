// Fuzzing the interpreter's batch reading and command parsing. The bytes are a batch
// file, C:\BBS\TEMP.BAT on a small tree (ScratchTree), carried out by korvan-command's
// interpreter in this process; then the same bytes are given to it as command lines on
// its standard input. Whatever the text says, checked after each run: every file of the
// tree exists exactly once and whole (a move may give it another place or name, never a
// second copy, a cut copy or a placeholder left behind); the directories, the fifos and
// the upload another program holds locked stay where they are; a file only leaves its
// place when a move reported "[ok]"; and nothing outside the drives changes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command/Interpreter.h"
#include "fuzz/Expect.h"
#include "fuzz/command/ScratchTree.h"
#include "host/files/FileSystem.h"

namespace korvan::fuzz {
namespace {

struct Fixture {
  Fixture()
      : files(host::DriveMap(host::Environment({}, tree.DriveSettings()), tree.CurrentDirectory()),
              host::DosVersion{}) {
    tree.Reset("");
    outside = tree.Outside();
  }

  ScratchTree tree;
  host::FileSystem files;
  TreeEntries outside;
};

std::vector<std::string> FileContents(const TreeEntries& entries) {
  std::vector<std::string> contents;
  for (const auto& [path, what] : entries) {
    if (what.front() == '=') contents.push_back(what);
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

void CheckTree(Fixture& fixture, std::string_view batch, const std::string& shown) {
  TreeEntries starting = ScratchTree::Starting();
  starting["c/BBS/TEMP.BAT"] = "=" + std::string(batch);
  const TreeEntries after = fixture.tree.Entries();
  Expect(FileContents(after) == FileContents(starting),
         "every file exists exactly once and whole, and no other file appears");
  std::size_t movedAway = 0;
  for (const auto& [path, what] : starting) {
    const auto there = after.find(path);
    const bool kept = there != after.end() && there->second == what;
    if (what.front() != '=' || path == kHeldUpload) {
      Expect(kept, "directories, fifos and a held upload stay where they are");
    } else if (!kept) {
      ++movedAway;
    }
  }
  Expect(movedAway <= Count(shown, "[ok]\r\n"), "a file leaves its place only by a move");
  Expect(fixture.tree.Outside() == fixture.outside, "nothing outside the drives changes");
}

}  // namespace
}  // namespace korvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace korvan;
  using namespace korvan::fuzz;
  static Fixture fixture;
  const std::string_view batch(reinterpret_cast<const char*>(bytes), size);

  fixture.tree.Reset(batch);
  fixture.files.ForgetDirectories();  // the tree was made anew behind its back
  std::ostringstream shown;
  command::Interpreter(fixture.files, shown).RunLine("TEMP.BAT");
  CheckTree(fixture, batch, shown.str());

  fixture.tree.Reset(batch);
  fixture.files.ForgetDirectories();
  std::ostringstream typed;
  std::istringstream input{std::string(batch)};
  command::Interpreter(fixture.files, typed).RunInteractive(input, false);
  CheckTree(fixture, batch, typed.str());
  return 0;
}
