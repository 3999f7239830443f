#include "runtime/text/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include "host/text/Ascii.h"

namespace korvan {

void AssignText(Text& dest, std::string_view source, Site where) {
  try {
    dest.assign(source);
  } catch (const std::bad_alloc&) {
    RaiseUnlabelledFailure(failure::kOutOfStringSpace, where);
  }
}

Text JoinText(std::string_view a, std::string_view b, Site where) {
  if (a.size() + b.size() > static_cast<std::size_t>(kMaxTextLength)) {
    RaiseUnlabelledFailure(failure::kIllegalFunctionCall, where);
  }
  try {
    Text joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
  } catch (const std::bad_alloc&) {
    RaiseUnlabelledFailure(failure::kOutOfStringSpace, where);
  }
}

namespace {

std::size_t JoinedSize(std::initializer_list<std::string_view> parts, Site where) {
  // The partial joins only grow, so one of them passes the limit exactly when the whole
  // does: one check and one allocation give what joining pair by pair would.
  std::size_t total = 0;
  for (const std::string_view part : parts) total += part.size();
  if (total > static_cast<std::size_t>(kMaxTextLength)) {
    RaiseUnlabelledFailure(failure::kIllegalFunctionCall, where);
  }
  return total;
}

// Copies size bytes, from sizeof(Word) up to twice that, as two words that may overlap.
template <typename Word>
void CopyAsTwoWords(char* out, const char* in, std::size_t size) {
  Word head, tail;
  std::memcpy(&head, in, sizeof head);
  std::memcpy(&tail, in + size - sizeof tail, sizeof tail);
  std::memcpy(out, &head, sizeof head);
  std::memcpy(out + size - sizeof tail, &tail, sizeof tail);
}

// Copies a part of a join. The parts are mostly a few bytes long (a separator, a name
// field), and those are copied in place, in at most two overlapping words, rather than by
// a call.
void CopyPart(char* out, std::string_view part) {
  const char* in = part.data();
  const std::size_t size = part.size();
  if (size >= 16) {
    std::memcpy(out, in, size);
  } else if (size >= 8) {
    CopyAsTwoWords<std::uint64_t>(out, in, size);
  } else if (size >= 4) {
    CopyAsTwoWords<std::uint32_t>(out, in, size);
  } else if (size > 0) {
    out[0] = in[0];
    out[size / 2] = in[size / 2];
    out[size - 1] = in[size - 1];
  }
}

void AppendParts(Text& joined, std::size_t total, std::initializer_list<std::string_view> parts) {
  joined.reserve(total);
  for (const std::string_view part : parts) joined.append(part);
}

}  // namespace

Text JoinTexts(std::initializer_list<std::string_view> parts, Site where) {
  const std::size_t total = JoinedSize(parts, where);
  try {
    Text joined;
    AppendParts(joined, total, parts);
    return joined;
  } catch (const std::bad_alloc&) {
    RaiseUnlabelledFailure(failure::kOutOfStringSpace, where);
  }
}

void JoinTextsInto(Text& dest, std::initializer_list<std::string_view> parts, Site where) {
  const std::size_t total = JoinedSize(parts, where);
  const std::less<const char*> before;
  const char* const storage = dest.data();
  const char* const storageEnd = storage + dest.capacity();
  for (const std::string_view part : parts) {
    if (!part.empty() && before(part.data(), storageEnd) &&
        before(storage, part.data() + part.size())) {
      // A part is dest or a piece of it: join apart, then take the result over.
      dest = JoinTexts(parts, where);
      return;
    }
  }
  try {
    dest.resize(total);  // when this fails, dest keeps its value
  } catch (const std::bad_alloc&) {
    RaiseUnlabelledFailure(failure::kOutOfStringSpace, where);
  }
  char* out = dest.data();
  for (const std::string_view part : parts) {
    CopyPart(out, part);
    out += part.size();
  }
}

int CompareText(std::string_view a, std::string_view b) {
  // std::string_view compares through char_traits<char>, which orders bytes as unsigned.
  return a.compare(b);
}

std::string_view LeftOf(std::string_view s, int n, Site where) {
  if (n < 0) RaiseFailure(failure::kIllegalFunctionCall, where);
  return s.substr(0, static_cast<std::size_t>(n));
}

std::string_view RightOf(std::string_view s, int n, Site where) {
  if (n < 0) RaiseFailure(failure::kIllegalFunctionCall, where);
  const std::size_t count = std::min(s.size(), static_cast<std::size_t>(n));
  return s.substr(s.size() - count);
}

std::string_view MidOf(std::string_view s, int p, int n, Site where) {
  if (n < 0) RaiseFailure(failure::kIllegalFunctionCall, where);
  if (p < 1) RaiseFailure(failure::kIllegalFunctionCall, where);
  if (static_cast<std::size_t>(p) > s.size()) return std::string_view();
  return s.substr(static_cast<std::size_t>(p) - 1, static_cast<std::size_t>(n));
}

Text LeftText(std::string_view s, int n, Site where) {
  return Text(LeftOf(s, n, where));
}

Text RightText(std::string_view s, int n, Site where) {
  return Text(RightOf(s, n, where));
}

Text MidText(std::string_view s, int p, int n, Site where) {
  return Text(MidOf(s, p, n, where));
}

Text UpperText(std::string_view s) {
  Text upper(s);
  for (char& c : upper) c = host::AsciiUpper(c);
  return upper;
}

Text IntegerText(std::int16_t v) {
  const int value = v;
  Text text(1, value < 0 ? '-' : ' ');
  text += std::to_string(value < 0 ? -value : value);
  return text;
}

Text CommandLineText(std::string_view commandTail) {
  std::size_t start = commandTail.find_first_not_of(' ');
  if (start == std::string_view::npos) return Text();
  std::string_view rest = commandTail.substr(start);
  rest = rest.substr(0, std::min(rest.find('\r'), rest.find('\0')));
  return UpperText(rest);
}

}  // namespace korvan
