#include "runtime/items/ScanItem.h"

#include <new>

namespace korvan {
namespace {

constexpr char kNul = '\0';
constexpr char kLineFeed = '\n';
constexpr char kReturn = '\r';
constexpr char kSpace = ' ';
constexpr char kQuote = '"';
constexpr char kComma = ',';

// How an item ended: at a comma or CR, the separator is used up with it; otherwise the
// separator after it is still to be found.
enum class ItemEnd { kSeparator, kOther };

class ItemBytes {
 public:
  explicit ItemBytes(Site where) : where_(where) {}
  void Add(char c) {
    if (bytes_.size() == kMaxItemLength) RaiseFailure(failure::kIllegalFunctionCall, where_);
    bytes_.push_back(c);
  }
  Text Take() { return std::move(bytes_); }

 private:
  Text bytes_;
  Site where_;
};

// A LF right after a CR belongs to the same line end.
void TakeLineFeedAfterReturn(ItemByteSource& source) {
  const std::optional<std::uint8_t> next = source.ReadByte();
  if (next && *next != kLineFeed) source.UnreadByte();
}

// From after the opening quote up to the closing one, or to the end of the data.
void CollectQuoted(ItemByteSource& source, ItemBytes& item) {
  while (const std::optional<std::uint8_t> byte = source.ReadByte()) {
    const char c = static_cast<char>(*byte);
    if (c == kQuote) return;
    if (c != kNul) item.Add(c);
  }
}

ItemEnd CollectPlain(ItemByteSource& source, ItemKind kind, std::uint8_t first, ItemBytes& item) {
  bool afterLineFeed = false;
  for (std::optional<std::uint8_t> byte = first; byte; byte = source.ReadByte()) {
    const char c = static_cast<char>(*byte);
    if (c == kNul) continue;  // as if it were not there, also between a LF and a CR
    if (c == kReturn) {
      if (afterLineFeed) {
        afterLineFeed = false;
        continue;
      }
      TakeLineFeedAfterReturn(source);
      return ItemEnd::kSeparator;
    }
    if (c == kLineFeed) {
      afterLineFeed = true;
      if (kind == ItemKind::kNumber) item.Add(c);
      continue;
    }
    afterLineFeed = false;
    if (c == kComma) return ItemEnd::kSeparator;
    if (c == kSpace && kind == ItemKind::kNumber) return ItemEnd::kOther;
    item.Add(c);
  }
  return ItemEnd::kOther;
}

void SkipSeparator(ItemByteSource& source) {
  std::optional<std::uint8_t> byte = source.ReadByte();
  while (byte && *byte == kSpace) byte = source.ReadByte();
  if (!byte || *byte == kComma) return;
  if (*byte == kReturn) {
    TakeLineFeedAfterReturn(source);
  } else {
    source.UnreadByte();
  }
}

}  // namespace

Text ScanItem(ItemByteSource& source, ItemKind kind, Site where) {
  try {
    std::optional<std::uint8_t> first = source.ReadByte();
    while (first && *first == kSpace) first = source.ReadByte();
    if (!first) RaiseFailure(failure::kInputPastEnd, where);

    ItemBytes item(where);
    ItemEnd end = ItemEnd::kOther;
    if (kind == ItemKind::kText && *first == kQuote) {
      item.Add(kQuote);
      CollectQuoted(source, item);
    } else {
      end = CollectPlain(source, kind, *first, item);
    }
    if (end == ItemEnd::kOther) SkipSeparator(source);
    return item.Take();
  } catch (const std::bad_alloc&) {
    RaiseFailure(failure::kOutOfStringSpace, where);
  }
}

}  // namespace korvan
