// Items read from an input channel.

#include <gtest/gtest.h>

#include "runtime/channels/ChannelItemSource.h"
#include "runtime/items/ItemInput.h"
#include "tests/channels/ChannelTest.h"

namespace korvan {
namespace {

using test::Channels;
using test::FailureOf;

// FMS.DIR stands in quotes, which are not part of its value, and is ended by a comma; the other
// items are ended by CR LF.
TEST(ChannelItemSource, ReadsTheConfigurationItemsOfAFile) {
  Channels channels;
  channels.drives.dir.Write("KORVAN.CFG",
                            "\"FMS.DIR\",E:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n\x1Arest");
  channels.table.OpenChannel("KORVAN.CFG", 2, -1, test::kInput);
  Text listing;
  Text upload;
  Text download;
  std::int16_t length = 0;
  {
    // The selection has to come before the source is made: its constructor fails with
    // kIllegalFunctionCall when no input channel is selected.
    channels.table.SelectInputChannel(2);
    ChannelItemSource source(channels.table);
    listing = ReadTextItem(source);
    upload = ReadTextItem(source);
    download = ReadTextItem(source);
    length = ReadIntegerItem(source);
  }
  EXPECT_EQ(listing, "FMS.DIR");
  EXPECT_EQ(upload, "E:\\UPLOAD");
  EXPECT_EQ(download, "D:\\DOWNLOAD");
  EXPECT_EQ(length, 46);
  EXPECT_FALSE(channels.table.selectedInput().has_value());
  // -1 means at end: after the four items only the 1Ah is left, and the bytes behind it do not
  // count as data.
  EXPECT_EQ(channels.table.ChannelAtEnd(2), -1);
}

TEST(ChannelItemSource, NeedsAnInputChannelSelected) {
  Channels channels;
  EXPECT_EQ(FailureOf([&] { ChannelItemSource source(channels.table); }),
            failure::kIllegalFunctionCall);
}

TEST(ChannelItemSource, AnItemPastTheEndOfTheDataIsInputPastEnd) {
  Channels channels;
  channels.drives.dir.Write("KORVAN.CFG", "ONE\r\n");
  channels.table.OpenChannel("KORVAN.CFG", 2, -1, test::kInput);
  channels.table.SelectInputChannel(2);
  ChannelItemSource source(channels.table);
  EXPECT_EQ(ReadTextItem(source), "ONE");
  // The CR LF after ONE closes that item and starts no empty one, so a second read raises instead
  // of giving an empty text.
  EXPECT_EQ(FailureOf([&] { ReadTextItem(source); }), failure::kInputPastEnd);
}

}  // namespace
}  // namespace korvan
