#pragma once
// Where item input takes its bytes: an input channel, whose end of data is the physical
// end of the file or its first 1Ah byte.

#include <cstdint>
#include <optional>

namespace korvan {

class ItemByteSource {
 public:
  virtual ~ItemByteSource() = default;
  // The next byte, or nothing at the end of the data.
  virtual std::optional<std::uint8_t> ReadByte() = 0;
  // Gives back the byte just read. Called only directly after a ReadByte that gave a byte.
  virtual void UnreadByte() = 0;
};

}  // namespace korvan
