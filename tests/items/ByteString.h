#pragma once
// The bytes under test as an item source: a string of bytes read from the front. It
// checks that a byte is given back only directly after a read that gave one.

#include <gtest/gtest.h>

#include <string>

#include "runtime/items/ItemByteSource.h"
#include "tests/support/Expected.h"

namespace korvan::test {

class ByteString : public ItemByteSource {
 public:
  explicit ByteString(std::string bytes) : bytes_(std::move(bytes)) {}

  std::optional<std::uint8_t> ReadByte() override {
    lastReadGaveByte_ = at_ < bytes_.size();
    if (!lastReadGaveByte_) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }

  void UnreadByte() override {
    EXPECT_TRUE(lastReadGaveByte_) << "a byte given back that was not just read";
    lastReadGaveByte_ = false;
    if (at_ > 0) --at_;
  }

  // What is still unread.
  std::string Rest() const { return bytes_.substr(at_); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
  bool lastReadGaveByte_ = false;
};

}  // namespace korvan::test
