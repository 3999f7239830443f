// korvan on a board that another program writes to at the same time: a program that
// appends whole lines to the areas' FILES.BBS files (with O_APPEND, taking no lock) while
// a run files a few thousand uploads. Every line of both stays whole, in one piece, and
// each upload is listed once.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/mover/BoardTree.h"
#include "tests/support/Process.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

constexpr int kUploads = 3000;
const char* const kAreas[] = {"ABC", "XYZ"};

// Appends numbered lines to each file named, one write each, until the stop file is
// there; then prints how many it wrote to each.
constexpr const char* kAppender = R"(
import os, sys
stop, files = sys.argv[1], sys.argv[2:]
fds = [os.open(f, os.O_WRONLY | os.O_APPEND) for f in files]
counts = [0] * len(files)
n = 0
while not os.path.exists(stop) or n < 200:
    i = n % len(files)
    os.write(fds[i], b"OTHER%06d.ZIP  written by another program\r\n" % counts[i])
    counts[i] += 1
    n += 1
print(" ".join(str(c) for c in counts))
)";

const std::string kOtherLine = "OTHER000000.ZIP  written by another program";

std::string Name(int i) {
  return "U" + std::to_string(100000 + i).substr(1) + ".ZIP";
}

TEST(AnotherProgramAppending, NoLineOfEitherIsWrittenOverOrTorn) {
  BoardTree board;
  board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  std::string listing;
  for (const char* area : kAreas) board.AddArea(area, "OLD.ZIP       filed long ago\r\n");
  for (int i = 0; i < kUploads; ++i) {
    board.AddUpload(Name(i));
    listing += ListingLine(Name(i), "an upload", kAreas[i % 2]) + "\r\n";
  }
  board.WriteListing(listing);
  board.environment["COMSPEC"] = "/bin/true";  // the moves do not matter here

  const fs::path stop = board.dir / "stop";
  const fs::path script = board.dir.Write("appender.py", kAppender);
  RunningProgram appender("/usr/bin/python3", {script.string(), stop.string(),
                                               (board.Area("ABC") / "FILES.BBS").string(),
                                               (board.Area("XYZ") / "FILES.BBS").string()});
  const RunResult run = board.Run();
  WriteFile(stop, "");
  const RunResult appended = appender.Wait();
  ASSERT_EQ(appended.exitCode, 0) << appended.errors;
  EXPECT_EQ(run.exitCode, 2) << "the uploads stay waiting: " << run.output.substr(0, 2000);

  std::istringstream counts(appended.output);
  for (int a = 0; a < 2; ++a) {
    int others = 0;
    counts >> others;
    const std::string bytes = ReadFile(board.Area(kAreas[a]) / "FILES.BBS");
    std::set<std::string> otherLines;
    std::map<std::string, int> listed;
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t end = bytes.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << "a last line without its end in " << kAreas[a];
      const std::string line = bytes.substr(at, end - at);
      at = end + 2;
      if (line.starts_with("OTHER")) {
        ASSERT_EQ(line.size(), kOtherLine.size()) << "a torn line: " << line;
        ASSERT_TRUE(line.ends_with(kOtherLine.substr(11))) << "a torn line: " << line;
        otherLines.insert(line);
      } else if (line != "OLD.ZIP       filed long ago") {
        std::string expected = line.substr(0, 13) + " an upload";
        expected.resize(14 + 46, ' ');
        ASSERT_EQ(line, expected) << "a torn line at " << at << ": "
                                  << bytes.substr(at > 300 ? at - 300 : 0, 400);
        ++listed[line.substr(0, 13)];
      }
    }
    EXPECT_EQ(static_cast<int>(otherLines.size()), others)
        << "lines of the other program lost in " << kAreas[a];
    EXPECT_EQ(static_cast<int>(listed.size()), kUploads / 2) << kAreas[a];
    for (const auto& [name, times] : listed) EXPECT_EQ(times, 1) << name;
  }
}

}  // namespace
}  // namespace korvan::test
