#pragma once
// The lines of a file as the line-reading rules give them, worked out directly from its
// bytes: the data ends at the first 1Ah; a line runs to the first CR that does not
// follow a LF of the same line, or to the end of the data, with its NULs dropped; a LF
// right after that CR is used up with it.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvan::fuzz {

// The file's data: up to its first 1Ah.
std::string_view DataOf(std::string_view file);

struct ForeseenLine {
  std::string line;
  std::string lineEnd;   // "", "\r" or "\r\n"
  std::size_t next = 0;  // where the next line begins
};

// The line that begins at `start` of the data.
ForeseenLine ForeseeLine(std::string_view data, std::size_t start);

}  // namespace korvan::fuzz
