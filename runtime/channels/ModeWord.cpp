/*
 * Splits an open's mode word into mode, access and sharing; a word outside the known ranges gives
 * nothing, which PlanOpen raises as an illegal function call.
 */
#include "runtime/channels/ModeWord.h"

namespace korvan {

std::optional<OpenMode> DecodeModeWord(int modeWord) {
  if (modeWord < 0 || modeWord > 0xFFFF) return std::nullopt;
  OpenMode open;
  switch (modeWord & 0xFF) {
    case 1:
      open = {ChannelMode::kInput, host::Access::kRead};
      break;
    case 2:
      open = {ChannelMode::kOutput, host::Access::kWrite};
      break;
    case 8:
      open = {ChannelMode::kAppend, host::Access::kReadWrite};
      break;
    default:
      return std::nullopt;
  }
  const int accessNibble = (modeWord >> 8) & 0x0F;
  const int sharingNibble = (modeWord >> 8) & 0xF0;
  if (accessNibble > 3 || sharingNibble > 0x40) return std::nullopt;
  // Requests count from 1, since 0 leaves the mode's own access: 4202h asks for 2, cast from 1,
  // with sharing 40h.
  if (accessNibble != 0) open.access = static_cast<host::Access>(accessNibble - 1);
  open.sharing = static_cast<host::Sharing>(sharingNibble);
  // An append reads and writes, and writes at the end the file has when it writes.
  if (open.mode == ChannelMode::kAppend && open.access == host::Access::kReadWrite) {
    // Only this access sets atEnd in Open; other appends seek to their write position once.
    open.access = host::Access::kAppend;
  }
  return open;
}

}  // namespace korvan
