// DOS names on the host: which host names DOS sees, the directory search's wildcard
// rules, device names, and the parts of a DOS path.

#include <gtest/gtest.h>

#include "host/files/DosName.h"

namespace korvan::host {
namespace {

TEST(DosName, HostNamesWithBytesDosNamesCannotHoldAreInvisible) {
  for (const char* visible : {"FILES.BBS", "files.bbs", "long file name.text", "\x80\xFF",
                              ".profile", "A~1", "x'y", "#1"}) {
    EXPECT_TRUE(IsDosVisible(visible)) << visible;
  }
  for (const char* invisible :
       {"",    ".",   "..",  "a*b", "a?b", "a+b",  "a,b",  "a;b",       "a:b",       "a<b",
        "a=b", "a>b", "a[b", "a]b", "a|b", "a\\b", "a\"b", "tab\there", "line\nend", "\x1F"}) {
    EXPECT_FALSE(IsDosVisible(invisible)) << invisible;
  }
}

TEST(DosName, FoldingTouchesOnlyTheLettersAToZ) {
  EXPECT_EQ(FoldName("Files.bbs"), "FILES.BBS");
  EXPECT_EQ(FoldName("\x84\xE4z{"), "\x84\xE4Z{");
}

struct MatchRow {
  const char* pattern;
  const char* hostName;
  bool matches;
};

TEST(DosName, PatternsFollowTheEightDotThreeRulesOfTheDirectorySearch) {
  // clang-format off
  const MatchRow rows[] = {
      {"*.*", "FOO.ZIP", true},
      {"*.*", "README", true},
      {"*.ZIP", "foo.zip", true},
      {"*.ZIP", "FOO.ZIPX", false},  // not an 8.3 name: no pattern reaches it
      {"F*.Z*", "FOO.ZIP", true},
      {"F*X.ZIP", "FOO.ZIP", true},  // what follows "*" in its part does not count
      {"*", "README", true},
      {"*", "FOO.ZIP", false},  // no dot: the extension must be empty
      {"FOO?", "FOO", true},    // "?" matches the blank padding too
      {"FOO?", "FOOD", true},
      {"FOO?", "FOODS", false},
      {"???.ZIP", "AB.ZIP", true},
      {"?.ZIP", "AB.ZIP", false},
      {"*.?", "A.B", true},
      {"*.?", "A", true},
      {"TEMP.BA?", "temp.bat", true},
      {"*.*", "verylongname.txt", false},
      {"*.*", "a.b.c", false},
      {"*.*", ".profile", false},
  };
  // clang-format on
  for (const MatchRow& row : rows) {
    const std::optional<std::string> shortForm = ShortForm(row.hostName);
    const bool matches = shortForm && MatchesSearchForm(SearchForm(row.pattern), *shortForm);
    EXPECT_EQ(matches, row.matches) << row.pattern << " against " << row.hostName;
  }
}

TEST(DosName, TrailingBlanksAreNotPartOfAName) {
  EXPECT_EQ(WithoutTrailingBlanks("FOO.ZIP      "), "FOO.ZIP");
  EXPECT_EQ(WithoutTrailingBlanks("A B "), "A B");
  EXPECT_EQ(WithoutTrailingBlanks("   "), "");
}

TEST(DosName, NulAndConAreDevicesWithAnyExtensionAndTheOtherDosDevicesAreNotProvided) {
  EXPECT_EQ(DeviceNamed("NUL"), DeviceName::kNull);
  EXPECT_EQ(DeviceNamed("nul.txt"), DeviceName::kNull);
  EXPECT_EQ(DeviceNamed("Con"), DeviceName::kConsole);
  EXPECT_EQ(DeviceNamed("CON.BAT"), DeviceName::kConsole);
  for (const char* name : {"AUX", "prn", "COM1", "com4.x", "LPT1", "LPT3", "CLOCK$"}) {
    EXPECT_EQ(DeviceNamed(name), DeviceName::kUnprovided) << name;
  }
  for (const char* name : {"NULL", "CONFIG.SYS", "COM5", "LPT4", "NU", ""}) {
    EXPECT_EQ(DeviceNamed(name), DeviceName::kNone) << name;
  }
}

TEST(DosName, APathSplitsIntoDriveDirectoriesAndName) {
  DosPath path = SplitDosPath("d:\\BBS//FILES\\FILES.BBS");
  EXPECT_EQ(path.drive, std::optional<int>(3));
  EXPECT_TRUE(path.fromRoot);
  EXPECT_EQ(path.directories, (std::vector<std::string_view>{"BBS", "FILES"}));
  EXPECT_EQ(path.name, "FILES.BBS");

  path = SplitDosPath("TEMP.BAT");
  EXPECT_FALSE(path.drive.has_value());
  EXPECT_FALSE(path.fromRoot);
  EXPECT_TRUE(path.directories.empty());
  EXPECT_EQ(path.name, "TEMP.BAT");

  path = SplitDosPath("E:UPLOAD\\");
  EXPECT_EQ(path.drive, std::optional<int>(4));
  EXPECT_FALSE(path.fromRoot);
  EXPECT_EQ(path.directories, (std::vector<std::string_view>{"UPLOAD"}));
  EXPECT_EQ(path.name, "");

  EXPECT_FALSE(SplitDosPath("1:\\X").driveValid);
}

}  // namespace
}  // namespace korvan::host
