// DOS names on the host: which host names DOS sees and how (code page 437), the forms a
// lookup takes, the directory search's wildcard rules, device names, and the parts of a
// DOS path.

#include <gtest/gtest.h>

#include "host/files/DosName.h"

namespace korvan::host {
namespace {

// Visibility does not ask for the 8.3 shape: a long extension, a leading dot and the bytes 80h and
// FFh, which are not UTF-8, pass here. ShortForm is the stricter step, and .profile, visible here,
// is not matched even by *.* further down.
TEST(DosName, HostNamesWithBytesDosNamesCannotHoldAreInvisible) {
  for (const char* visible : {"FILES.BBS", "files.bbs", "longfilename.text", "\x80\xFF", ".profile",
                              "A~1", "x'y", "#1"}) {
    EXPECT_TRUE(IsDosVisible(visible)) << visible;
  }
  for (const char* invisible :
       {"",    ".",    "..",   "a*b",       "a?b",       "a+b",  "a,b",
        "a;b", "a:b",  "a<b",  "a=b",       "a>b",       "a[b",  "a]b",
        "a|b", "a\\b", "a\"b", "tab\there", "line\nend", "\x1F", "long file name.text",
        "KV ", " KV"}) {
    EXPECT_FALSE(IsDosVisible(invisible)) << invisible;
  }
}

TEST(DosName, HostNamesMeetDosNamesInCodePage437) {
  struct Row {
    const char* what;
    std::string_view hostName;
    std::optional<std::string_view> dosName;
  };
  // clang-format off
  const Row rows[] = {
      {"plain ASCII", "FILES.BBS", "FILES.BBS"},
      {"UTF-8 of a code page 437 character", "CAF\xC3\x89.ZIP", "CAF\x90.ZIP"},
      {"small letters keep their own bytes", "caf\xC3\xA9.zip", "caf\x82.zip"},
      {"box drawing and Greek", "\xE2\x95\x94\xCE\xB1", "\xC9\xE0"},
      {"the last byte, a no-break space", "A\xC2\xA0", "A\xFF"},
      {"UTF-8 of a character code page 437 lacks", "\xC5\x81\xC3\xB3" "d\xC5\xBA", std::nullopt},
      {"a character outside the first plane", "\xF0\x9F\x98\x80", std::nullopt},
      {"the glyph of a control byte is no name byte", "\xE2\x98\xBA", std::nullopt},
      {"not UTF-8: byte for byte", "CAF\x90.ZIP", "CAF\x90.ZIP"},
      {"a sequence cut short", "A\xC3", "A\xC3"},
      {"an overlong form", "\xC0\xAF", "\xC0\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
  };
  // clang-format on
  for (const Row& row : rows) {
    // A host name is read as UTF-8 first, so C3 89 becomes 90h, and a name that is not valid UTF-8
    // keeps its bytes. Valid UTF-8 with a character the code page lacks gives no value, not a
    // substitute name.
    const std::optional<std::string> spelling = DosSpelling(row.hostName);
    EXPECT_EQ(spelling, row.dosName) << row.what;
  }
  // The way back writes UTF-8, so it does not restore a host name that held raw bytes: CAF 90h
  // .ZIP and its UTF-8 form share one DOS name, and this gives the UTF-8 form.
  EXPECT_EQ(HostSpelling("CAF\x90.ZIP"), "CAF\xC3\x89.ZIP");
  EXPECT_EQ(HostSpelling("\xC9\xE0\xFF"), "\xE2\x95\x94\xCE\xB1\xC2\xA0");
  EXPECT_EQ(HostSpelling("TEMP.BAT"), "TEMP.BAT");
  // Each of the 128 high bytes must survive the trip to UTF-8 and back, as 90h does through C3 89;
  // two bytes sharing a character would fail here.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string name(1, static_cast<char>(byte));
    EXPECT_EQ(DosSpelling(HostSpelling(name)), name) << byte;
  }
  // Spelling comes first, then the fold of a to z, so the small e-acute ends as 82h and not as the
  // capital's 90h. A name with a blank in it has no folded form.
  EXPECT_EQ(FoldedDosName("caf\xC3\xA9.zip"), std::optional<std::string>("CAF\x82.ZIP"));
  EXPECT_EQ(FoldedDosName("two words"), std::nullopt);
}

TEST(DosName, TrailingBlanksAndALoneDotDoNotCountInALookup) {
  const std::pair<const char*, const char*> rows[] = {
      {"KV  ", "KV"},
      {"KV.", "KV"},
      {"KV. ", "KV"},
      {"FMS  .DIR", "FMS.DIR"},
      {"FMS.DIR  ", "FMS.DIR"},
      {"FMS.DI .", "FMS.DI"},
      {"FOO.ZIP.", "FOO.ZIP"},
      {"...", "..."},
      {"A..", "A"},
      {"kv", "kv"},
      {".", "."},
      {"..", ".."},
      {"*.", "*"},
      {"*.*", "*.*"},
      {"   ", ""},
      {".PROFILE", ".PROFILE"},
      {"A B", "A B"},
  };
  // The form keeps its case, as kv shows, and an all-blank name shrinks to nothing. In "KV. " the
  // trailing blank goes and then the dot it uncovered; in "FMS  .DIR" the blanks before the dot go
  // as well, while the blank inside "A B" stays.
  for (const auto& [component, form] : rows) EXPECT_EQ(LookupForm(component), form) << component;
}

TEST(DosName, FoldingTouchesOnlyTheLettersAToZ) {
  EXPECT_EQ(FoldName("Files.bbs"), "FILES.BBS");
  EXPECT_EQ(FoldName("\x84\xE4z{"), "\x84\xE4Z{");
}

TEST(DosName, TheCodePageFoldJoinsEveryCasePairOfTheCodePage) {
  // Small letter, capital: both fold to the capital.
  const char* pairs[][2] = {
      {"caf\x82", "CAF\x90"}, {"\x84", "\x8E"}, {"\x81", "\x9A"}, {"\x86", "\x8F"},
      {"\x87", "\x80"},       {"\x91", "\x92"}, {"\x94", "\x99"}, {"\xA4", "\xA5"},
      {"\xE5", "\xE4"},       {"\xED", "\xE8"},
  };
  for (const auto& [small, capital] : pairs) {
    EXPECT_EQ(FoldCodePageCase(small), FoldCodePageCase(capital)) << small;
    // The first check alone would also pass if both folded to the small letter; this one settles
    // on the capital, which FoldName leaves as it is.
    EXPECT_EQ(FoldCodePageCase(capital), FoldName(capital)) << capital;
  }
  // Letters whose other case the code page lacks stay as they are: a-grave, sharp s, pi.
  EXPECT_EQ(FoldCodePageCase("\x85\xE1\xE3z"), "\x85\xE1\xE3Z");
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
  // Drives count from 0 for A, so d gives 3. Both kinds of slash separate, and the doubled one
  // adds no empty directory.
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

  // A drive with no slash after its colon leaves the path relative to that drive's current
  // directory. The closing backslash makes UPLOAD a directory and leaves the name empty.
  path = SplitDosPath("E:UPLOAD\\");
  EXPECT_EQ(path.drive, std::optional<int>(4));
  EXPECT_FALSE(path.fromRoot);
  EXPECT_EQ(path.directories, (std::vector<std::string_view>{"UPLOAD"}));
  EXPECT_EQ(path.name, "");

  EXPECT_FALSE(SplitDosPath("1:\\X").driveValid);
}

}  // namespace
}  // namespace korvan::host
