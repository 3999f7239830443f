// How a volume spells names: the character sets of FAT mounts mapped to and from code
// page 437, the options of a mount read from a mountinfo file, and the host name a moved
// file gets so that it keeps its DOS name.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <iterator>

#include "host/files/VolumeNames.h"
#include "tests/support/TempDir.h"

namespace korvan::host {
namespace {

// Each row is checked in both directions: the host name must give the DOS name, and the DOS name
// must give the host name back. A row therefore needs a host name that is the character set's own
// spelling, or it has to be left out of the way back.
TEST(VolumeNames, EachCharacterSetSpellsTheCodePage437BytesItsOwnWay) {
  struct Row {
    const char* what;
    NameCharset charset;
    std::string_view hostName;
    // nullopt says that the host name has no spelling in code page 437; such a row ends after the
    // first check.
    std::optional<std::string_view> dosName;
  };
  // The sharp s rows are split into two literals because a hexadecimal escape takes every hex
  // digit after it: "\xDFE" would be one oversized escape. A dot or a V ends the escape by itself.
  const Row rows[] = {
      {"Latin-1 e-acute is 82h", NameCharset::kLatin1, "CAF\xE9.ZIP", "CAF\x82.ZIP"},
      {"Latin-1 E-acute is 90h", NameCharset::kLatin1, "CAF\xC9.ZIP", "CAF\x90.ZIP"},
      {"Latin-1 a-umlaut is 84h", NameCharset::kLatin1, "NA\xE4VE", "NA\x84VE"},
      {"Latin-1 sharp s is E1h", NameCharset::kLatin1,
       "STRA\xDF"
       "E",
       "STRA\xE1"
       "E"},
      {"Latin-1 pound sign is 9Ch", NameCharset::kLatin1, "\xA3.TXT", "\x9C.TXT"},
      {"a Latin-1 letter code page 437 lacks", NameCharset::kLatin1, "\xC3.TXT", std::nullopt},
      {"a Latin-1 control byte", NameCharset::kLatin1, "\x85.TXT", std::nullopt},
      {"Latin-1 ASCII as it is", NameCharset::kLatin1, "Plain.Zip", "Plain.Zip"},
      {"UTF-8 e-acute is 82h", NameCharset::kUtf8, "CAF\xC3\xA9.ZIP", "CAF\x82.ZIP"},
      {"UTF-8 box drawing is B3h", NameCharset::kUtf8, "\xE2\x94\x82", "\xB3"},
      {"a byte that is no UTF-8 as it is", NameCharset::kUtf8, "CAF\xE9.ZIP", "CAF\xE9.ZIP"},
      {"code page 437 as it is", NameCharset::kCp437, "CAF\x82.ZIP", "CAF\x82.ZIP"},
      {"iso8859-15 e-acute is 82h", NameCharset::kLatin9, "CAF\xE9.ZIP", "CAF\x82.ZIP"},
      {"iso8859-15 has a euro sign where Latin-1 has no character of code page 437",
       NameCharset::kLatin9, "\xA4.TXT", std::nullopt},
      {"iso8859-15 has OE where Latin-1 has one half", NameCharset::kLatin9, "\xBD.TXT",
       std::nullopt},
      {"Latin-1 one half is ABh", NameCharset::kLatin1, "\xBD.TXT", "\xAB.TXT"},
  };
  for (const Row& row : rows) {
    const std::optional<std::string> dos = DosSpellingIn(row.hostName, row.charset);
    // The result is viewed as a string_view so that both sides have one type. The view points into
    // dos, which lives until the end of this pass.
    EXPECT_EQ(dos ? std::optional<std::string_view>(*dos) : std::nullopt, row.dosName) << row.what;
    if (!row.dosName) continue;
    // And back: the host spelling of the DOS name is the host name (where it is a
    // character set's own spelling).
    if (row.charset == NameCharset::kUtf8 && row.hostName == *row.dosName) continue;
    // The row skipped above is the lone E9h under UTF-8. Read as code page 437 that byte is a
    // Greek theta, which takes two bytes in UTF-8, so the way back cannot give the single byte.
    EXPECT_EQ(HostSpellingIn(*row.dosName, row.charset), std::string(row.hostName)) << row.what;
  }
  // A code page 437 byte whose character Latin-1 lacks cannot be spelled there.
  EXPECT_EQ(HostSpellingIn("\xB3.TXT", NameCharset::kLatin1), std::nullopt);
  // E2h 94h 82h is U+2502, the vertical line at B3h: one DOS byte becomes three host bytes, and
  // the ASCII rest stays.
  EXPECT_EQ(HostSpellingIn("\xB3.TXT", NameCharset::kUtf8), "\xE2\x94\x82.TXT");
  // One half is in code page 437 and Latin-1, not in iso8859-15.
  EXPECT_EQ(HostSpellingIn("\xAB.TXT", NameCharset::kLatin9), std::nullopt);
}

TEST(VolumeNames, EveryLatin1CharacterMapsBackToItselfThroughCodePage437) {
  // The range starts at A0h because 80h to 9Fh are control characters in Latin-1. The counter is
  // an int: an unsigned char could never exceed FFh, and the loop would not end.
  for (int byte = 0xA0; byte <= 0xFF; ++byte) {
    const std::string host(1, static_cast<char>(byte));
    const std::optional<std::string> dos = DosSpellingIn(host, NameCharset::kLatin1);
    // Letters that code page 437 lacks, such as C3h, have no way back to test.
    if (!dos) continue;
    // A result below 80h would mean that a letter was replaced by an ASCII lookalike. The cast
    // matters where char is signed: 82h would compare as -126.
    EXPECT_GE(static_cast<unsigned char>((*dos)[0]), 0x80) << byte;
    EXPECT_EQ(HostSpellingIn(*dos, NameCharset::kLatin1), host) << byte;
  }
}

TEST(VolumeNames, TheOptionsOfAFatMountTellItsCharacterSet) {
  struct Row {
    const char* type;
    const char* options;
    NameCharset charset;
    bool shortNames;
    // The iocharset value that was not recognised, or empty. koi8-r is reported here while the
    // charset falls back to UTF-8.
    const char* unknown;
  };
  // The rows also fix which option wins: a bare utf8 overrides iocharset=iso8859-1, utf8=0 leaves
  // the default, and an iocharset on ext4 counts for nothing.
  const Row rows[] = {
      {"vfat", "rw,fmask=0022,dmask=0022,codepage=437,iocharset=iso8859-1,shortname=mixed",
       NameCharset::kLatin1, true, ""},
      {"vfat", "rw,codepage=437,iocharset=utf8,shortname=mixed", NameCharset::kUtf8, true, ""},
      {"vfat", "rw,codepage=437,iocharset=iso8859-1,shortname=mixed,utf8,errors=remount-ro",
       NameCharset::kUtf8, true, ""},
      {"vfat", "rw,codepage=437,utf8=0", NameCharset::kLatin1, true, ""},
      {"vfat", "rw", NameCharset::kLatin1, true, ""},  // the kernel's default
      {"vfat", "rw,iocharset=cp437", NameCharset::kCp437, true, ""},
      {"vfat", "rw,iocharset=iso8859-15", NameCharset::kLatin9, true, ""},
      {"vfat", "rw,iocharset=koi8-r", NameCharset::kUtf8, true, "koi8-r"},
      {"msdos", "rw,fmask=0022,dmask=0022,codepage=437", NameCharset::kCp437, true, ""},
      {"ext4", "rw,iocharset=iso8859-1", NameCharset::kUtf8, false, ""},
      {"fuseblk", "rw,user_id=0", NameCharset::kUtf8, false, ""},
  };
  for (const Row& row : rows) {
    const NameRules rules = RulesOfMount(MountEntry{row.type, row.options});
    EXPECT_EQ(rules.charset, row.charset) << row.type << " " << row.options;
    EXPECT_EQ(rules.shortNames, row.shortNames) << row.type << " " << row.options;
    // This and readsWhole are derived from the type instead of having a column, so a row with a
    // new file system type may need these two checks extended. The string_view compares the text,
    // not the pointers.
    EXPECT_EQ(rules.longNames, std::string_view(row.type) == "vfat") << row.type;
    EXPECT_EQ(rules.unknownCharset, row.unknown) << row.options;
    EXPECT_EQ(rules.readsWhole, std::string_view(row.type) == "ext4") << row.type;
  }
}

TEST(VolumeNames, AMountIsFoundInAMountinfoFileByItsDevice) {
  test::TempDir dir;
  // Two mounts of one device (the later one counts), a bind mount's optional fields, and
  // a mount point with an escaped blank.
  const std::string text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 98:0 / /mnt/fat rw,relatime - vfat /dev/ubda rw,iocharset=iso8859-1\n"
      "41 22 98:0 /sub /mnt/my\\040board rw shared:7 master:2 - vfat /dev/ubda "
      "rw,codepage=437,iocharset=utf8\n"
      "42 22 0:52 / /run/user rw - tmpfs tmpfs rw,size=100k\n";
  const std::filesystem::path file = dir.Write("mountinfo", text);
  std::ifstream in(file, std::ios::binary);
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Both vfat lines carry 98:0, so utf8 from the second must win over iso8859-1 from the first.
  // Their optional fields number none and two, so the type can only be located from the "-" that
  // ends them.
  const std::optional<MountEntry> fat = FindMount(read, makedev(98, 0));
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->fileSystemType, "vfat");
  EXPECT_EQ(fat->superOptions, "rw,codepage=437,iocharset=utf8");
  const std::optional<MountEntry> tmpfs = FindMount(read, makedev(0, 52));
  ASSERT_TRUE(tmpfs);
  EXPECT_EQ(tmpfs->fileSystemType, "tmpfs");
  // The major number alone is no match: 8:1 is in the table, 8:2 is not.
  EXPECT_EQ(FindMount(read, makedev(8, 2)), std::nullopt);
  EXPECT_EQ(FindMount("", makedev(8, 1)), std::nullopt);
  EXPECT_EQ(FindMount("22 1 8:1 / / rw\n", makedev(8, 1)), std::nullopt);  // no "-"
}

TEST(VolumeNames, ThisProcessesOwnMountTableHoldsTheDeviceOfItsTemporaryDirectory) {
  test::TempDir dir;
  struct stat status {};
  ASSERT_EQ(::stat(dir.path().c_str(), &status), 0);
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  // Read to the end of the stream, since files under /proc report a size of zero.
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<MountEntry> mount = FindMount(read, status.st_dev);
  ASSERT_TRUE(mount);
  EXPECT_FALSE(mount->fileSystemType.empty());
  VolumeNames volumes;
  // The lookup by device must agree with the rules worked out by hand from the same mount table.
  EXPECT_EQ(volumes.Of(status.st_dev), RulesOfMount(*mount));
}

TEST(VolumeNames, AMovedFileIsNamedSoThatItKeepsItsDosName) {
  NameRules fat;
  fat.shortNames = fat.longNames = true;
  fat.charset = NameCharset::kLatin1;
  // Left at its defaults, which the "elsewhere" rows rely on: UTF-8 and no short names.
  NameRules utf8;
  struct Row {
    const char* what;
    std::string_view dosName;
    std::string_view sourceHostName;
    // A reference to one of the two rule sets above, which must outlive the rows.
    const NameRules& rules;
    std::optional<std::string_view> hostName;
  };
  // The source's host name counts only off FAT, and only where it differs from the DOS name in
  // case: MiXeD.ZiP is kept, but Long File Name.zip gives way to its alias. The raw E9h of a
  // Latin-1 source is not copied either; 82h is spelled anew as C3h A9h.
  const Row rows[] = {
      {"FAT: the short name in capitals", "MIXED.ZIP", "MiXeD.ZiP", fat, "MIXED.ZIP"},
      {"FAT: a short alias, not the long name", "LONGFI~1.ZIP", "Long File Name.zip", fat,
       "LONGFI~1.ZIP"},
      {"FAT: in the mount's character set", "CAF\x82.ZIP", "CAF\xE9.ZIP", fat, "CAF\xE9.ZIP"},
      {"FAT: a byte Latin-1 lacks", "\xB3.ZIP", "x", fat, std::nullopt},
      {"elsewhere the host's own case", "MIXED.ZIP", "MiXeD.ZiP", utf8, "MiXeD.ZiP"},
      {"elsewhere a short alias is spelled out", "LONGFI~1.ZIP", "Long File Name.zip", utf8,
       "LONGFI~1.ZIP"},
      {"elsewhere UTF-8", "CAF\x82.ZIP", "CAF\xE9.ZIP", utf8, "CAF\xC3\xA9.ZIP"},
  };
  for (const Row& row : rows) {
    const std::optional<std::string> name =
        MovedHostName(row.dosName, row.sourceHostName, row.rules);
    EXPECT_EQ(name ? std::optional<std::string_view>(*name) : std::nullopt, row.hostName)
        << row.what;
  }
}

}  // namespace
}  // namespace korvan::host
