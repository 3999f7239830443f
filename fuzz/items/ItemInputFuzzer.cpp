// Fuzzing item input. The bytes are a configuration file, read as the program reads one:
// three text items, then one integer item. To give the scanners and the number parser
// more to work on per input, the rest of the file is then read as integer and text items
// in turn, until a failure ends the statement. A failure is a normal outcome; what is
// checked is that it is one item input can raise, for the reason it stands for, that
// every value has the properties of its kind, and that every item reads, fails and uses
// up bytes as worked out directly from the rules (ForeseenItems).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/Expect.h"
#include "fuzz/items/ChannelBytes.h"
#include "fuzz/items/ForeseenItems.h"
#include "runtime/items/ItemInput.h"
#include "runtime/items/ScanItem.h"

namespace korvan::fuzz {
namespace {

bool NothingButSpaces(std::string_view rest) {
  return rest.find_first_not_of(' ') == std::string_view::npos;
}

// The value is made of the bytes read for it, in their order.
bool IsMadeOf(std::string_view value, std::string_view read) {
  std::size_t at = 0;
  for (const char c : read) {
    if (at < value.size() && value[at] == c) ++at;
  }
  return at == value.size();
}

void CheckFailure(int number, ItemKind kind, std::string_view rest) {
  switch (number) {
    case failure::kInputPastEnd:
      Expect(NothingButSpaces(rest), "62 only when nothing but spaces is left");
      break;
    case failure::kIllegalFunctionCall:
      Expect(rest.size() > kMaxItemLength, "5 only when more than 32,766 bytes are left");
      break;
    case failure::kOverflow:
    case failure::kTypeMismatch:
      Expect(kind == ItemKind::kNumber, "6 and 13 only for a numeric item");
      break;
    case failure::kOutOfStringSpace:
      break;
    default:
      Expect(false, "a failure that item input does not raise");
  }
}

// ReadText and ReadInteger read one item of their kind and check it: false when a
// failure ended the statement.
bool ReadText(ChannelBytes& channel) {
  const std::size_t start = channel.Position();
  const std::string_view rest = channel.Data().substr(start);
  const std::optional<ForeseenText> foreseen = ForeseeText(rest);
  Text value;
  try {
    value = ReadTextItem(channel);
  } catch (const Failure& failure) {
    CheckFailure(failure.number, ItemKind::kText, rest);
    Expect(!foreseen || (foreseen->tooLong && failure.number == failure::kIllegalFunctionCall),
           "a text item fails only when nothing is left or it is too long");
    return false;
  }
  Expect(!NothingButSpaces(rest), "an item is read only where more than spaces is left");
  const std::string_view read = rest.substr(0, channel.Position() - start);
  Expect(!read.empty(), "reading an item moves on");
  Expect(value.size() <= kMaxItemLength, "a text item holds at most 32,766 bytes");
  Expect(value.find('\0') == Text::npos, "a text item never holds NUL");
  Expect(IsMadeOf(value, read), "a text item is made of the bytes read for it");
  Expect(foreseen && !foreseen->tooLong, "a text item of more than 32,766 bytes fails with 5");
  Expect(value == foreseen->value, "a text item has the value its bytes give");
  Expect(read.size() == foreseen->used, "a text item uses up its separator and no more");
  return true;
}

bool ReadInteger(ChannelBytes& channel) {
  const std::size_t start = channel.Position();
  const std::string_view rest = channel.Data().substr(start);
  const std::optional<ForeseenNumber> foreseen = ForeseeNumber(rest);
  std::int16_t value = 0;
  try {
    value = ReadIntegerItem(channel);
  } catch (const Failure& failure) {
    CheckFailure(failure.number, ItemKind::kNumber, rest);
    if (foreseen && foreseen->tooLong) {
      Expect(failure.number == failure::kIllegalFunctionCall,
             "a numeric item of more than 32,766 bytes fails with 5");
    } else if (foreseen) {
      Expect(failure.number == foreseen->failure, "a numeric item fails as its bytes foretell");
    }
    return false;
  }
  Expect(foreseen && !foreseen->tooLong && foreseen->failure == 0,
         "a numeric item reads without failure as its bytes foretell");
  Expect(value == foreseen->value, "a numeric item has the value its bytes give");
  Expect(channel.Position() - start == foreseen->used,
         "a numeric item uses up its separator and no more");
  return true;
}

}  // namespace
}  // namespace korvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvan::fuzz;
  ChannelBytes channel(std::string_view(reinterpret_cast<const char*>(data), size));
  const bool configured =
      ReadText(channel) && ReadText(channel) && ReadText(channel) && ReadInteger(channel);
  if (!configured) return 0;
  while (ReadInteger(channel) && ReadText(channel)) {
  }
  return 0;
}
