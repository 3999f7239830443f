// korvan on a board that another program writes to at the same time: a program that
// appends whole lines to the areas' FILES.BBS files (with O_APPEND, taking no lock) while
// a run files a few thousand uploads. Every line of both stays whole, in one piece, and
// each upload is listed once. And a FILES.BBS that an operator or another program
// replaces, removes, renames, cuts, appends to or makes read-only between two of a run's
// lines there: the second line goes where an append opened by name then would put it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/xattr.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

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

// The FILES.BBS line of an upload: its name field, a blank and its description.
std::string Filed(std::string name, std::string description) {
  name.resize(13, ' ');
  description.resize(46, ' ');
  return name + " " + description + "\r\n";
}

const std::string kOld = "OLD.ZIP       filed long ago\r\n";
const std::string kOne = Filed("ONE.ZIP", "the first");
const std::string kTwo = Filed("TWO.ZIP", "the second");

struct ChangeCase {
  const char* name;
  // What is done to the area's folder between the run's two lines there.
  std::function<void(const fs::path& area)> change;
  int exitCode;
  std::map<std::string, std::string> files;  // the area's files after the run
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

// Whether the process stands stopped, by a signal or by its tracer.
bool Stopped(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t after = line.rfind(')');
  return after != std::string::npos && after + 2 < line.size() &&
         (line[after + 2] == 'T' || line[after + 2] == 't');
}

// Whether it stays stopped for a while: strace's own stops at each call are over in a
// moment.
bool StaysStopped(pid_t process) {
  for (int look = 0; look < 10; ++look) {
    if (!Stopped(process)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The process that strace runs, once it stands stopped by a signal.
pid_t StoppedChildOf(pid_t tracer) {
  for (int look = 0; look < 300; ++look) {
    std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) +
                           "/children");
    pid_t child = 0;
    if (children >> child && StaysStopped(child)) return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// Lets it go on, to its end. A SIGCONT that comes before strace has passed the stop on is
// lost, and the process stops all the same; and it may stop again later: SIGCONT is sent
// again as long as it has not ended.
void Resume(pid_t process) {
  for (int send = 0; send < 100; ++send) {
    ::kill(process, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after = line.rfind(')');
    if (after == std::string::npos || after + 2 >= line.size() || line[after + 2] == 'Z') return;
  }
}

class FilesBbsChanged : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(FilesBbsChanged, BetweenTwoLinesTheSecondGoesWhereAnOpenByNameFindsTheFile) {
  const ChangeCase& c = GetParam();
  BoardTree board;
  board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  board.AddArea("ABC", kOld);
  board.AddUpload("ONE.ZIP", "one");
  board.AddUpload("TWO.ZIP", "two");
  board.WriteListing(ListingLine("ONE.ZIP", "the first", "ABC") + "\r\n" +
                     ListingLine("TWO.ZIP", "the second", "ABC") + "\r\n");
  board.environment["COMSPEC"] = "/bin/true";  // the moves do not matter here

  // The run stops once its first line there is written, before it goes on to the next:
  // at the first close of the file, or where it first lets go of its lock (the second
  // flock). It may stop again at the other one later; it is let go on each time.
  RunOptions options;
  options.workingDirectory = board.Bbs();
  options.environment = board.environment;
  const fs::path area = board.Area("ABC");
  RunningProgram run("/usr/bin/strace",
                     {"-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0", "-P",
                      (area / "FILES.BBS").string(), "-e", "trace=close,flock", "-e",
                      "inject=close:signal=SIGSTOP:when=1", "-e",
                      "inject=flock:signal=SIGSTOP:when=2", BuiltProgram("korvan").string()},
                     options);
  const pid_t korvan = StoppedChildOf(run.pid());
  ASSERT_NE(korvan, 0) << "the run did not stop";
  const std::string before = ReadFile(area / "FILES.BBS");
  c.change(area);
  Resume(korvan);
  const RunResult result = run.Wait();
  EXPECT_EQ(before, kOld + kOne);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(area)) {
    files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  EXPECT_EQ(files, c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Neighbour, FilesBbsChanged,
    ::testing::Values(
        ChangeCase{"ReplacedByRename",
                   [](const fs::path& area) {
                     WriteFile(area / "FILES.NEW", "NEW.ZIP       the new list\r\n");
                     fs::rename(area / "FILES.NEW", area / "FILES.BBS");
                   },
                   2,
                   {{"FILES.BBS", "NEW.ZIP       the new list\r\n" + kTwo}}},
        ChangeCase{"Removed",
                   [](const fs::path& area) { fs::remove(area / "FILES.BBS"); },
                   2,
                   {{"FILES.BBS", kTwo}}},
        ChangeCase{"RenamedAway",
                   [](const fs::path& area) { fs::rename(area / "FILES.BBS", area / "FILES.OLD"); },
                   2,
                   {{"FILES.OLD", kOld + kOne}, {"FILES.BBS", kTwo}}},
        ChangeCase{"CutInsideALine",
                   [](const fs::path& area) { fs::resize_file(area / "FILES.BBS", 20); },
                   2,
                   {{"FILES.BBS", kOld.substr(0, 20) + "\r\n" + kTwo}}},
        ChangeCase{"AppendedToWithoutALineEnd",
                   [](const fs::path& area) {
                     std::ofstream(area / "FILES.BBS", std::ios::app) << "PART.ZIP      half";
                   },
                   2,
                   {{"FILES.BBS", kOld + kOne + "PART.ZIP      half\r\n" + kTwo}}},
        ChangeCase{"MadeReadOnlyByItsMode",
                   [](const fs::path& area) {
                     fs::permissions(area / "FILES.BBS", fs::perms::owner_write,
                                     fs::perm_options::remove);
                   },
                   75,
                   {{"FILES.BBS", kOld + kOne}}},
        ChangeCase{"MadeReadOnlyByItsStoredAttributes",
                   [](const fs::path& area) {
                     const std::string path = (area / "FILES.BBS").string();
                     ASSERT_EQ(::setxattr(path.c_str(), "user.DOSATTRIB", "0x1", 3, 0), 0);
                   },
                   75,
                   {{"FILES.BBS", kOld + kOne}}}));

}  // namespace
}  // namespace korvan::test
