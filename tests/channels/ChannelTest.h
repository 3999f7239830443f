#pragma once
// Channels over the host's real file system, for the tests.

#include <functional>
#include <string>
#include <vector>

#include "runtime/channels/ChannelTable.h"
#include "runtime/channels/HostDriveQuery.h"
#include "tests/support/Expected.h"
#include "tests/support/HostDrives.h"

namespace korvan::test {

inline constexpr int kInput = 1;
inline constexpr int kSharedInput = 0x4001;
inline constexpr int kOutput = 2;
inline constexpr int kAppend = 8;
inline constexpr int kSharedAppend = 0x4008;

struct Channels {
  explicit Channels(host::DosVersion version = {}) : drives(version) {}
  HostDrives drives;
  HostDriveQuery query{drives.files};
  ChannelTable table{drives.files, query};
};

// The number of the failure the action raises, or 0 when it raises none.
// Every line of an open input channel, read as the mover reads its listing.
inline std::vector<std::string> ReadAllLines(ChannelTable& table, int number) {
  std::vector<std::string> lines;
  while (table.ChannelAtEnd(number) == 0) {
    table.SelectInputChannel(number);
    Text line;
    table.ReadChannelLine(line);
    lines.push_back(line);
  }
  return lines;
}

inline void PrintTo(ChannelTable& table, int number, std::string_view text) {
  table.SelectOutputChannel(number);
  table.PrintLine(text);
}

}  // namespace korvan::test
