#include "runtime/text/Text.h"

#include <algorithm>
#include <new>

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

Text JoinTexts(std::initializer_list<std::string_view> parts, Site where) {
  // The partial joins only grow, so one of them passes the limit exactly when the whole
  // does: one check and one allocation give what joining pair by pair would.
  std::size_t total = 0;
  for (const std::string_view part : parts) total += part.size();
  if (total > static_cast<std::size_t>(kMaxTextLength)) {
    RaiseUnlabelledFailure(failure::kIllegalFunctionCall, where);
  }
  try {
    Text joined;
    joined.reserve(total);
    for (const std::string_view part : parts) joined.append(part);
    return joined;
  } catch (const std::bad_alloc&) {
    RaiseUnlabelledFailure(failure::kOutOfStringSpace, where);
  }
}

int CompareText(std::string_view a, std::string_view b) {
  // std::string_view compares through char_traits<char>, which orders bytes as unsigned.
  return a.compare(b);
}

Text LeftText(std::string_view s, int n, Site where) {
  if (n < 0) RaiseFailure(failure::kIllegalFunctionCall, where);
  return Text(s.substr(0, static_cast<std::size_t>(n)));
}

Text RightText(std::string_view s, int n, Site where) {
  if (n < 0) RaiseFailure(failure::kIllegalFunctionCall, where);
  const std::size_t count = std::min(s.size(), static_cast<std::size_t>(n));
  return Text(s.substr(s.size() - count));
}

Text MidText(std::string_view s, int p, int n, Site where) {
  if (n < 0) RaiseFailure(failure::kIllegalFunctionCall, where);
  if (p < 1) RaiseFailure(failure::kIllegalFunctionCall, where);
  if (static_cast<std::size_t>(p) > s.size()) return Text();
  return Text(s.substr(static_cast<std::size_t>(p) - 1, static_cast<std::size_t>(n)));
}

Text UpperText(std::string_view s) {
  Text upper(s);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c & ~0x20);
  }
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
