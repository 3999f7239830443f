// Fuzzing line reading. The bytes are a listing file on a real drive, read on an input
// channel line by line until the channel is at its end, as the listing scan reads it. A
// line too long to hold fails with 5; no other failure may come. Checked: no line holds
// NUL or more than 32,766 bytes; a line ends at the first CR that does not come right
// after a LF of the line, a LF right after that CR going with it; and the lines with
// their line ends, put together, are the file's data (up to its first 1Ah) without its
// NULs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/Expect.h"
#include "fuzz/channels/ForeseenLine.h"
#include "fuzz/channels/ScratchDrive.h"
#include "runtime/channels/ChannelTable.h"

namespace korvan::fuzz {
namespace {

constexpr int kListingChannel = 2;
constexpr int kSharedInput = 0x4001;

std::string WithoutNul(std::string_view bytes) {
  std::string kept;
  for (const char c : bytes) {
    if (c != '\0') kept.push_back(c);
  }
  return kept;
}

void CheckLine(std::string_view line) {
  Expect(line.size() <= static_cast<std::size_t>(kMaxLineLength),
         "a line holds at most 32,766 bytes");
  Expect(line.find('\0') == std::string_view::npos, "a line never holds NUL");
  for (std::size_t at = line.find('\r'); at != std::string_view::npos;
       at = line.find('\r', at + 1)) {
    Expect(at > 0 && line[at - 1] == '\n', "a CR within a line comes right after a LF");
  }
}

// Reads every line; `at` follows the data as the lines and their ends use it up.
void ReadAllLines(ChannelTable& channels, std::string_view data) {
  std::size_t at = 0;
  std::string joined;  // the lines and their line ends
  while (channels.ChannelAtEnd(kListingChannel) == 0) {
    Expect(at < data.size(), "the channel is at its end when the data is used up");
    const ForeseenLine foreseen = ForeseeLine(data, at);
    const bool tooLong = foreseen.line.size() > static_cast<std::size_t>(kMaxLineLength);
    channels.SelectInputChannel(kListingChannel);
    Text line;
    try {
      channels.ReadChannelLine(line);
    } catch (const Failure& failure) {
      Expect(failure.number == failure::kIllegalFunctionCall ||
                 failure.number == failure::kOutOfStringSpace,
             "line reading fails only for a line too long to hold (or out of memory)");
      Expect(tooLong, "only a line of more than 32,766 bytes is too long");
      return;
    }
    Expect(!tooLong, "a line of more than 32,766 bytes fails with 5");
    CheckLine(line);
    Expect(line == foreseen.line, "a line runs to the first CR that does not follow a LF");
    joined += line;
    joined += foreseen.lineEnd;
    at = foreseen.next;
  }
  Expect(at == data.size(), "every byte of the data is in a line or a line end");
  Expect(joined == WithoutNul(data), "the lines with their line ends put together are the data");
  channels.SelectInputChannel(kListingChannel);
  Text past;
  int number = 0;
  try {
    channels.ReadChannelLine(past);
  } catch (const Failure& failure) {
    number = failure.number;
  }
  Expect(number == failure::kInputPastEnd, "a line read at the end fails with 62");
}

}  // namespace
}  // namespace korvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace korvan;
  using namespace korvan::fuzz;
  static ScratchDrive drive;
  const std::string_view file(reinterpret_cast<const char*>(bytes), size);
  drive.WriteFile("FMS.DIR", file);
  ChannelTable channels(drive.files(), drive.query());
  channels.OpenChannel("FMS.DIR", kListingChannel, -1, kSharedInput);
  ReadAllLines(channels, DataOf(file));
  channels.CloseAll();
  return 0;
}
