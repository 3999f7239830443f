#pragma once
// What the host draws: a grid of character cells, the hardware cursor, and the
// scrolls made since the last drawing. The console model builds it; the terminal
// presents it.

#include <cstdint>
#include <vector>

namespace korvan::host {

struct ScreenCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

// Rows top..bottom (1-based) moved up by count lines, the bottom ones blanked.
struct ScrollOp {
  int top = 1;
  int bottom = 1;
  int count = 0;
};

struct ScreenImage {
  int rows = 25;
  int columns = 80;
  const ScreenCell* cells = nullptr;  // rows * columns, row by row
  int cursorRow = 1;                  // the hardware cursor, 1-based
  int cursorColumn = 1;
  bool cursorShown = true;
  const std::vector<ScrollOp>* scrolls = nullptr;  // in order, since the last presentation
};

}  // namespace korvan::host
