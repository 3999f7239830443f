/*
 * From a start offset, the next line, the bytes that end it and the offset after them are worked
 * out.
 */
#include "fuzz/channels/ForeseenLine.h"

namespace korvan::fuzz {

std::string_view DataOf(std::string_view file) {
  return file.substr(0, file.find('\x1a'));
}

ForeseenLine ForeseeLine(std::string_view data, std::size_t start) {
  ForeseenLine foreseen;
  bool afterLineFeed = false;
  std::size_t at = start;
  for (; at < data.size(); ++at) {
    const char c = data[at];
    if (c == '\0') continue;
    // A CR straight after a LF is text: "A\n\rB\r" gives the line "A\n\rB".
    if (c == '\r' && !afterLineFeed) break;
    foreseen.line.push_back(c);
    afterLineFeed = c == '\n';
  }
  if (at < data.size()) {
    foreseen.lineEnd = "\r";
    ++at;
    if (at < data.size() && data[at] == '\n') {
      foreseen.lineEnd += '\n';
      ++at;
    }
  }
  foreseen.next = at;
  return foreseen;
}

}  // namespace korvan::fuzz
