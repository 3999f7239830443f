#include "fuzz/items/ForeseenItems.h"

#include <algorithm>

#include "fuzz/items/ForeseenNumber.h"
#include "runtime/items/ScanItem.h"

namespace korvan::fuzz {
namespace {

constexpr auto npos = std::string_view::npos;

// Where reading stands after a CR at `at`: a LF right after it goes with it.
std::size_t AfterReturn(std::string_view rest, std::size_t at) {
  return at + 1 < rest.size() && rest[at + 1] == '\n' ? at + 2 : at + 1;
}

// Where reading stands after an item that ended before `at` other than at a comma or
// CR: spaces are skipped, then one comma or CR (LF) is used up; any other byte stays.
std::size_t AfterSeparator(std::string_view rest, std::size_t at) {
  at = std::min(rest.find_first_not_of(' ', at), rest.size());
  if (at == rest.size()) return at;
  if (rest[at] == ',') return at + 1;
  if (rest[at] == '\r') return AfterReturn(rest, at);
  return at;
}

struct Collected {
  Text bytes;
  std::size_t used = 0;
};

Collected CollectQuoted(std::string_view rest, std::size_t quote) {
  const std::size_t closing = rest.find('"', quote + 1);
  Collected item{"\"", 0};
  for (const char c : rest.substr(quote + 1, closing - quote - 1)) {
    if (c != '\0') item.bytes.push_back(c);
  }
  item.used = closing == npos ? rest.size() : AfterSeparator(rest, closing + 1);
  return item;
}

// An item that is not quoted runs to a comma (for a number also a space), to a CR that
// does not come right after LFs, or to the end. NULs are dropped, and so are CRs right
// after LFs; the LFs themselves are dropped from a text and kept in a number.
Collected CollectPlain(std::string_view rest, std::size_t first, bool number) {
  Collected item;
  bool afterLineFeed = false;
  std::size_t at = first;
  for (; at < rest.size(); ++at) {
    const char c = rest[at];
    if (c == '\0') continue;
    if (c == '\n') {
      afterLineFeed = true;
      if (number) item.bytes.push_back(c);
      continue;
    }
    if (c == '\r' && afterLineFeed) {
      afterLineFeed = false;
      continue;
    }
    if (c == '\r' || c == ',' || (number && c == ' ')) break;
    afterLineFeed = false;
    item.bytes.push_back(c);
  }
  if (at == rest.size() || rest[at] == ' ') {
    item.used = AfterSeparator(rest, at);
  } else {
    item.used = rest[at] == ',' ? at + 1 : AfterReturn(rest, at);
  }
  return item;
}

std::optional<Collected> Collect(std::string_view rest, bool number) {
  const std::size_t first = rest.find_first_not_of(' ');
  if (first == npos) return std::nullopt;
  if (!number && rest[first] == '"') return CollectQuoted(rest, first);
  return CollectPlain(rest, first, number);
}

// The text value of a text item's bytes: leading spaces, tabs and LFs skipped, then
// either the bytes after a double quote up to the next, or the rest without trailing
// spaces.
Text TextOf(std::string_view bytes) {
  std::string_view value = bytes.substr(std::min(bytes.find_first_not_of(" \t\n"), bytes.size()));
  if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
    return Text(value.substr(0, value.find('"')));
  }
  return Text(value.substr(0, value.find_last_not_of(' ') + 1));
}

}  // namespace

std::optional<ForeseenText> ForeseeText(std::string_view rest) {
  const std::optional<Collected> item = Collect(rest, false);
  if (!item) return std::nullopt;
  return ForeseenText{TextOf(item->bytes), item->used, item->bytes.size() > kMaxItemLength};
}

std::optional<ForeseenNumber> ForeseeNumber(std::string_view rest) {
  const std::optional<Collected> item = Collect(rest, true);
  if (!item) return std::nullopt;
  ForeseenNumber number;
  number.used = item->used;
  number.tooLong = item->bytes.size() > kMaxItemLength;
  const NumberValue value = NumberOf(item->bytes);
  number.value = value.value;
  number.failure = value.failure;
  return number;
}

}  // namespace korvan::fuzz
