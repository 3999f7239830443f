// What a FILES.BBS lists, as the run reads it and adds the lines it appends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mover/FiledNames.h"
#include "tests/channels/ChannelTest.h"

namespace korvan::test {
namespace {

// Names that the run appends, one after another, in no order of their forms: each is
// listed from its append on, and no other name is.
TEST(FiledNames, EachNameAppendedIsListedFromThenOnAndNoOther) {
  Channels channels;
  channels.drives.dir.Write("FILES.BBS", "OLD.ZIP  An old one\r\nOTHER.ARJ  Another\r\n");
  channels.table.OpenChannel("FILES.BBS", 3, -1, kAppend);
  FiledNames filed;
  std::vector<std::string> names;
  for (int i = 0; i < 700; ++i) names.push_back("N" + std::to_string((i * 7919) % 1000) + ".ZIP");
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_FALSE(filed.Lists(channels.table, 3, names[i], names[i] + " new"));
    filed.Appended(names[i], names[i] + " new");
    EXPECT_TRUE(filed.Lists(channels.table, 3, names[i], ""));
    if (i % 37 == 0) {
      for (std::size_t j = 0; j <= i; ++j)
        EXPECT_TRUE(filed.Lists(channels.table, 3, names[j], ""));
    }
  }
  for (const char* name : {"OLD.ZIP", "old.zip", "OTHER.ARJ"}) {
    EXPECT_TRUE(filed.Lists(channels.table, 3, name, "")) << name;
  }
  EXPECT_FALSE(filed.Lists(channels.table, 3, "N1000.ZIP", ""));
  // An append of a name other than the one asked about last lists that name.
  ASSERT_FALSE(filed.Lists(channels.table, 3, "ASKED.ZIP", ""));
  filed.Appended("WRITTEN.ZIP", "WRITTEN.ZIP new");
  EXPECT_TRUE(filed.Lists(channels.table, 3, "WRITTEN.ZIP", ""));
  EXPECT_FALSE(filed.Lists(channels.table, 3, "ASKED.ZIP", ""));
  channels.table.CloseAll();
}

}  // namespace
}  // namespace korvan::test
