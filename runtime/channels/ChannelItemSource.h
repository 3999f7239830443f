#pragma once
// An input channel as item input reads it: the bytes of the channel that the statement
// selected.

#include "runtime/channels/ChannelTable.h"
#include "runtime/items/ItemByteSource.h"

namespace korvan {

class ChannelItemSource final : public ItemByteSource {
 public:
  ChannelItemSource(ChannelTable& channels, int number, Site where)
      : channels_(channels), number_(number), where_(where) {}

  std::optional<std::uint8_t> ReadByte() override {
    return channels_.ReadChannelByte(number_, where_);
  }
  void UnreadByte() override { channels_.UnreadChannelByte(number_); }

 private:
  ChannelTable& channels_;
  int number_;
  Site where_;
};

}  // namespace korvan
