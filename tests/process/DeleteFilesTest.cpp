// Deleting files by name or pattern.

#include <gtest/gtest.h>

#include "runtime/process/DeleteFiles.h"
#include "tests/channels/ChannelTest.h"
#include "tests/support/StoredAttributes.h"

namespace korvan {
namespace {

using test::Channels;
using test::FailureOf;

// Gives the number of the failure that DeleteFiles throws, or 0 when it returns normally.
int DeleteFailure(Channels& channels, std::string_view name) {
  return FailureOf(
      [&] { DeleteFiles(name, channels.drives.files, channels.table, channels.query); });
}

// Looks at the host directory itself, past the drive mapping, so the name must be spelled in the
// case it was written in.
bool Exists(const Channels& channels, const char* relative) {
  return std::filesystem::exists(channels.drives.dir / relative);
}

// The pattern is in small letters and still takes A.TMP and C.TMP. HIDDEN.TMP and DIR.TMP fit it
// by name too, so only their kind keeps them.
TEST(DeleteFiles, APatternDeletesEveryNormalMatch) {
  Channels channels;
  for (const char* name : {"A.TMP", "b.tmp", "C.TMP", "KEEP.TXT"})
    channels.drives.dir.Write(name, "");
  test::StoreHexAttributes(channels.drives.dir.Write("HIDDEN.TMP", ""), test::kStoredHidden);
  channels.drives.dir.MakeDir("DIR.TMP");
  EXPECT_EQ(DeleteFailure(channels, "*.tmp"), 0);
  EXPECT_FALSE(Exists(channels, "A.TMP"));
  EXPECT_FALSE(Exists(channels, "b.tmp"));
  EXPECT_FALSE(Exists(channels, "C.TMP"));
  EXPECT_TRUE(Exists(channels, "KEEP.TXT"));
  EXPECT_TRUE(Exists(channels, "HIDDEN.TMP"));
  EXPECT_TRUE(Exists(channels, "DIR.TMP"));
}

// Matches go one at a time in name order, with no check beforehand and no undoing: A.TMP is gone
// when B.TMP fails, and C.TMP is never reached.
TEST(DeleteFiles, APatternStopsAtAReadOnlyMatchAndKeepsWhatItDeleted) {
  Channels channels;
  channels.drives.dir.Write("A.TMP", "");
  test::ChangeMode(channels.drives.dir.Write("B.TMP", ""), 0, S_IWUSR);
  channels.drives.dir.Write("C.TMP", "");
  EXPECT_EQ(DeleteFailure(channels, "?.TMP"), failure::kPathFileAccess);
  EXPECT_FALSE(Exists(channels, "A.TMP"));
  EXPECT_TRUE(Exists(channels, "B.TMP"));
  EXPECT_TRUE(Exists(channels, "C.TMP"));
}

// The host file, the open channel and the deletion each spell the name in a different case, so the
// open file must be recognised without regard to case. Once the channels are closed the same file
// can be deleted, which shows that the open channel was the only obstacle.
TEST(DeleteFiles, AFileOpenOnAChannelIsNotDeleted) {
  Channels channels;
  channels.drives.dir.Write("temp.bat", "MOVE\r\n");
  channels.table.OpenChannel("TEMP.BAT", 14, -1, test::kSharedInput);
  EXPECT_EQ(DeleteFailure(channels, "Temp.Bat"), failure::kFileAlreadyOpen);
  EXPECT_TRUE(Exists(channels, "temp.bat"));
  channels.table.CloseAll();
  EXPECT_EQ(DeleteFailure(channels, "TEMP.BAT"), 0);
  EXPECT_FALSE(Exists(channels, "temp.bat"));
}

// The two Q: rows differ because a relative name needs the drive's current directory, which an
// unmapped drive cannot give. From the root nothing is asked, and the search just finds no file. A
// missing directory also counts as file not found here, not as a path failure.
TEST(DeleteFiles, EachConditionGivesItsFailure) {
  Channels channels;
  channels.drives.dir.Write("AREA/FILES.BBS", "");
  struct Row {
    const char* condition;
    const char* name;
    int failure;
  };
  // clang-format off
  const Row rows[] = {
      {"nothing matches", "TEMP.BAT", failure::kFileNotFound},
      {"no pattern match", "*.BAT", failure::kFileNotFound},
      {"a directory that does not exist", "NOWHERE\\TEMP.BAT", failure::kFileNotFound},
      {"a directory of that name", "AREA", failure::kFileNotFound},
      {"a drive without mapping, from its root", "Q:\\TEMP.BAT", failure::kFileNotFound},
      {"a drive without mapping, from its current directory", "Q:TEMP.BAT",
       failure::kDeviceUnavailable},
      {"a drive not ready", "A:\\TEMP.BAT", failure::kDiskNotReady},
      {"a name that breaks the rules", "TEMP+.BAT", failure::kBadFileName},
  };
  // clang-format on
  for (const Row& row : rows)
    EXPECT_EQ(DeleteFailure(channels, row.name), row.failure) << row.condition;
  // Naming the directory AREA must not reach the files inside it.
  EXPECT_TRUE(Exists(channels, "AREA/FILES.BBS"));
}

}  // namespace
}  // namespace korvan
