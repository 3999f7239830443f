#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "runtime/names/FullPath.h"

namespace korvan {
namespace {

// Answers only what MakeFullPath asks: the current drive and each drive's directory.
class Drives : public DriveQuery {
 public:
  Drives(int current, std::map<int, std::string> directories)
      : current_(current), directories_(std::move(directories)) {}

  int CurrentDrive() const override { return current_; }
  std::optional<std::string> CurrentDirectory(int drive) const override {
    ++directoryQueries;
    const auto found = directories_.find(drive);
    if (found == directories_.end()) return std::nullopt;
    return found->second;
  }

  mutable int directoryQueries = 0;

 private:
  int current_;
  std::map<int, std::string> directories_;
};

constexpr int kA = 0;
constexpr int kC = 2;
constexpr int kD = 3;
constexpr int kE = 4;

// A: and E: stand at their roots, D: in D:\BBS\FILES, and C: is current at C:\BBS.
Drives Standard() {
  return Drives(kC, {{kA, ""}, {kC, "BBS"}, {kD, "BBS\\FILES"}, {kE, ""}});
}

// The full path of name, or "failure N".
std::string Outcome(std::string_view name, const DriveQuery& drives = Standard()) {
  try {
    return MakeFullPath(name, drives).path;
  } catch (const Failure& failure) {
    return "failure " + std::to_string(failure.number);
  }
}

struct Case {
  std::string name;
  std::string expected;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Outcome(c.name), c.expected) << "name: " << c.name;
}

TEST(FullPath, NamesAreFoldedIntoEightDotThreeCapitals) {
  ExpectAll({
      {"temp.bat", "C:\\BBS\\TEMP.BAT"},
      {"TEMP.BAT", "C:\\BBS\\TEMP.BAT"},
      {"LongFileName", "C:\\BBS\\LONGFILE.NAM"},
      {"MyConfigFile.cfg", "failure 64"},  // the put-in dot is followed by a second one
      {"FILES.BBSX", "C:\\BBS\\FILES.BBS"},
      {"ABCDEFGHIJKLMNOP", "C:\\BBS\\ABCDEFGH.IJK"},
      {"ABCDEFGH.TXT", "C:\\BBS\\ABCDEFGH.TXT"},
      {"ABCDEFGHI.TXT", "failure 64"},
      {"A.B.C", "failure 64"},
      {"FILE.", "C:\\BBS\\FILE."},
      {"longdirectory\\longfilename", "C:\\BBS\\LONGDIRE.CTO\\LONGFILE.NAM"},
      {"\x82t\xe9.txt", "C:\\BBS\\\x82T\xe9.TXT"},  // only a..z change
      {"a b", "C:\\BBS\\A B"},
  });
}

TEST(FullPath, DriveAndCurrentDirectory) {
  ExpectAll({
      {"D:NAME", "D:\\BBS\\FILES\\NAME"},
      {"d:name", "D:\\BBS\\FILES\\NAME"},
      {"E:NAME", "E:\\NAME"},
      {"a:x", "A:\\X"},
      {"e:\\upload\\x.zip", "E:\\UPLOAD\\X.ZIP"},
      {"\\KORVAN.CFG", "C:\\KORVAN.CFG"},
      {"/KORVAN.CFG", "C:/KORVAN.CFG"},
      {"C:", "C:\\BBS\\"},
      {"Q:NAME", "failure 68"},  // a drive that does not exist
      {"1:NAME", "failure 68"},  // no drive at all
      {"@:NAME", "failure 68"},
      {"Q:\\NAME", "Q:\\NAME"},  // from the root: the current directory is not needed
  });
}

TEST(FullPath, TheCurrentDirectoryIsAskedOnlyForARelativeName) {
  Drives drives(kC, {{kC, "BBS"}});
  MakeFullPath("\\ROOT.TXT", drives);
  MakeFullPath("Q:/ROOT.TXT", drives);
  EXPECT_EQ(drives.directoryQueries, 0);
  MakeFullPath("HERE.TXT", drives);
  EXPECT_EQ(drives.directoryQueries, 1);
}

TEST(FullPath, SeparatorsStayAsWritten) {
  ExpectAll({
      // A directory written with a closing backslash, joined with "\NAME".
      {"E:\\UPLOAD\\\\FOO.ZIP", "E:\\UPLOAD\\\\FOO.ZIP"},
      {"\\\\X", "C:\\\\X"},
      {"D:/download/abc/files.bbs", "D:/DOWNLOAD/ABC/FILES.BBS"},
      {"A/B\\C", "C:\\BBS\\A/B\\C"},
      {"DIR\\", "C:\\BBS\\DIR\\"},
  });
}

TEST(FullPath, DotAndDotDotComponentsAreFolded) {
  ExpectAll({
      {".\\X", "C:\\BBS\\X"},
      {"A\\.\\B", "C:\\BBS\\A\\B"},
      {"A\\..\\B", "C:\\BBS\\B"},
      {"A/../B", "C:\\BBS\\B"},
      {"..\\X", "C:\\X"},
      {"D:..\\..\\X", "D:\\X"},
      {"A\\\\..\\B", "C:\\BBS\\A\\B"},  // ".." removes the empty component
      {".", "C:\\BBS"},
      {"..", "C:\\"},
      {"A\\B\\..", "C:\\BBS\\A"},
      {"\\.", "C:\\"},
      {"E:.", "E:\\"},
  });
}

TEST(FullPath, BadDotsAndGoingAboveTheRootFail) {
  ExpectAll({
      {"..\\..\\X", "failure 64"},
      {"\\..\\X", "failure 64"},
      {"E:..", "failure 64"},
      {"...", "failure 64"},
      {".X", "failure 64"},
      {"..X\\Y", "failure 64"},
      {".*", "failure 64"},
  });
}

TEST(FullPath, ForbiddenCharactersFail) {
  for (const char c : std::string("\"+,:;<=>[]|\x01\x09\x1f") + '\0') {
    EXPECT_EQ(Outcome(std::string("AB") + c + "C"), "failure 64") << "byte " << static_cast<int>(c);
  }
  // Even where the extension drops it.
  EXPECT_EQ(Outcome("FILE.TXT+"), "failure 64");
  for (const char c : std::string(" !#$%&'()-@^_`{}~\x7f\x80\xff")) {
    const std::string name = std::string("AB") + c + "C";
    EXPECT_EQ(Outcome(name), "C:\\BBS\\" + name) << "byte " << static_cast<int>(c);
  }
}

// A name from the root whose full path on C: has exactly `length` characters.
std::string NameOfFullLength(std::size_t length) {
  std::string name;
  std::size_t remaining = length - 2;
  for (; remaining > 9; remaining -= 8) name += "\\DIRNAME";
  name += '\\';
  name += std::string(remaining - 1, 'X');  // 1 to 8 characters: nothing is folded
  return name;
}

TEST(FullPath, TheFullPathHoldsAtMost129Characters) {
  const std::string longest = NameOfFullLength(129);
  ASSERT_EQ(longest.size(), 127u);
  EXPECT_EQ(Outcome(longest), "C:" + longest);
  EXPECT_EQ(Outcome(NameOfFullLength(130)), "failure 64");
  // The current directory counts too.
  const Drives deep(kC, {{kC, std::string(124, 'D')}});
  EXPECT_EQ(Outcome("X", deep), "C:\\" + std::string(124, 'D') + "\\X");
  EXPECT_EQ(Outcome("XY", deep), "failure 64");
  // Characters the extension drops do not count.
  const std::string stem = NameOfFullLength(125);
  EXPECT_EQ(Outcome(stem + ".ABCDEF"), "C:" + stem + ".ABC");
}

TEST(FullPath, OnlyTheLastComponentMarksAPattern) {
  struct PatternCase {
    std::string name;
    std::string path;
    bool isPattern;
  };
  const PatternCase cases[] = {
      {"*.*", "C:\\BBS\\*.*", true},
      {"foo?.txt", "C:\\BBS\\FOO?.TXT", true},
      {"\\*", "C:\\*", true},
      {"A*\\FOO", "C:\\BBS\\A*\\FOO", false},
      {"FOO.TXT", "C:\\BBS\\FOO.TXT", false},
      {"FOO.TXT*", "C:\\BBS\\FOO.TXT", false},  // the dropped "*" marks nothing
  };
  for (const PatternCase& c : cases) {
    const FullPath full = MakeFullPath(c.name, Standard());
    EXPECT_EQ(full.path, c.path) << c.name;
    EXPECT_EQ(full.isPattern, c.isPattern) << c.name;
  }
}

TEST(FullPath, AFailureIsAttributedToTheCaller) {
  const Site here = Site::current();
  try {
    MakeFullPath("A|B", Standard(), here);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number, 64);
    EXPECT_EQ(failure.where.line(), here.line());
    EXPECT_TRUE(failure.labelled);
  }
}

}  // namespace
}  // namespace korvan
