#pragma once
// A configuration file's bytes in memory, seen as item input sees an input channel: the
// data ends at the physical end or at the first 1Ah byte. It holds the reader to its side
// of the contract: a byte is given back only directly after a read that gave one.

#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/Expect.h"
#include "runtime/items/ItemByteSource.h"

namespace korvan::fuzz {

class ChannelBytes : public ItemByteSource {
 public:
  explicit ChannelBytes(std::string_view file) : data_(file.substr(0, file.find('\x1a'))) {}

  std::optional<std::uint8_t> ReadByte() override {
    lastReadGaveByte_ = at_ < data_.size();
    if (!lastReadGaveByte_) return std::nullopt;
    return static_cast<std::uint8_t>(data_[at_++]);
  }

  void UnreadByte() override {
    Expect(lastReadGaveByte_, "a byte is given back only directly after a read that gave one");
    lastReadGaveByte_ = false;
    --at_;
  }

  std::string_view Data() const { return data_; }
  // How many bytes have been read and not given back.
  std::size_t Position() const { return at_; }

 private:
  std::string_view data_;
  std::size_t at_ = 0;
  bool lastReadGaveByte_ = false;
};

}  // namespace korvan::fuzz
