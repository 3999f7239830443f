#pragma once
// The mode word of an open: the mode in its low byte, an access request and the DOS
// sharing mode in its high byte.

#include <cstdint>
#include <optional>

#include "host/files/FileSystem.h"
#include "runtime/channels/FileChannel.h"

namespace korvan {

struct OpenMode {
  ChannelMode mode = ChannelMode::kInput;
  host::Access access = host::Access::kRead;
  host::Sharing sharing = host::Sharing::kCompatibility;
};

// Nothing for a mode word the channels do not know. An access nibble of 0 takes the
// mode's own access: read for input, write for output, read and write for append.
std::optional<OpenMode> DecodeModeWord(int modeWord);

// Whether the high byte asks for an access or sharing mode (DOS 3.0 and later only).
inline bool AsksForSharing(int modeWord) {
  return ((modeWord >> 8) & 0xFF) != 0;
}

}  // namespace korvan
