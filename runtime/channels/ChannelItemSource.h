#pragma once
// Item input from the input channel selected for the statement. The statement's
// selection ends with the source (as EndItemInput ends it).

#include "runtime/channels/ChannelTable.h"
#include "runtime/items/ItemByteSource.h"

namespace korvan {

class ChannelItemSource final : public ItemByteSource {
 public:
  // Failure 5 when no input channel is selected. Failures of the reads are attributed
  // to where.
  explicit ChannelItemSource(ChannelTable& channels, Site where = Site::current());
  ~ChannelItemSource() override { channels_.ReleaseSelection(); }
  ChannelItemSource(const ChannelItemSource&) = delete;
  ChannelItemSource& operator=(const ChannelItemSource&) = delete;

  std::optional<std::uint8_t> ReadByte() override {
    return channels_.ReadChannelByte(number_, where_);
  }
  void UnreadByte() override { channels_.UnreadChannelByte(number_); }

 private:
  ChannelTable& channels_;
  Site where_;
  int number_ = 0;
};

}  // namespace korvan
