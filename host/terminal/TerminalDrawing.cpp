// Drawing: the terminal is sent only the differences between the image and what it
// was last sent.

#include <algorithm>
#include <string>

#include "host/terminal/Terminal.h"
#include "host/text/Cp437.h"

namespace korvan::host {

namespace {

// PresentSoon draws at most once in this time, about 25 times a second.
constexpr auto kRefreshInterval = std::chrono::milliseconds(40);

// The PC's colour numbers (blue is 1, red is 4) in ANSI order (red is 1, blue is 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void Terminal::AppendMove(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void Terminal::AppendAttribute(std::string& out, std::uint8_t attribute) {
  // The terminal keeps its attribute between characters, so a run of cells in one colour sends the
  // sequence once.
  if (drawn_.sentAttribute == attribute) return;
  drawn_.sentAttribute = attribute;
  if (attribute == 0x07) {
    out += "\x1b[0m";
    return;
  }
  // The leading 0 resets everything, so bold or blink from the previous attribute cannot linger.
  // Attribute 1Eh has colour 6 with the bright bit on background 1 and becomes "ESC[0;1;33;44m".
  out += "\x1b[0";
  if (attribute & 0x08) out += ";1";
  if (attribute & 0x80) out += ";5";
  out += ";3" + std::to_string(kAnsiColour[attribute & 0x07]);
  out += ";4" + std::to_string(kAnsiColour[(attribute >> 4) & 0x07]);
  out += "m";
}

void Terminal::Present(const ScreenImage& image) {
  drawn_.lastPresent = std::chrono::steady_clock::now();
  if (fd_.value < 0) return;
  const std::optional<TerminalSize> size = Size();
  // Only the part that fits the terminal is sent, while the shadow keeps the image's full size.
  // Cells outside that part stay unequal in the shadow and are drawn once the terminal has room
  // for them.
  const int rows = std::min(image.rows, size ? size->rows : image.rows);
  const int columns = std::min(image.columns, size ? size->columns : image.columns);
  std::string out;
  // Called just before the first visible change, so a presentation that changes nothing sends
  // nothing.
  const auto hideCursor = [&] {
    if (drawn_.sentCursorShown) {
      out += "\x1b[?25l";
      drawn_.sentCursorShown = false;
    }
  };

  if (!drawn_.shadowValid || drawn_.shadowRows != image.rows ||
      drawn_.shadowColumns != image.columns) {
    hideCursor();
    // No attribute equals -1, so the next line is sure to send the plain one before the screen is
    // cleared.
    drawn_.sentAttribute = -1;
    AppendAttribute(out, 0x07);
    out += "\x1b[H\x1b[2J";
    drawn_.shadow.assign(static_cast<std::size_t>(image.rows * image.columns), ScreenCell{});
    drawn_.shadowRows = image.rows;
    drawn_.shadowColumns = image.columns;
    drawn_.shadowValid = true;
  } else if (image.scrolls != nullptr) {
    // Each scroll is made on the terminal and repeated in the shadow, so the comparison below
    // finds only what really changed. After a scroll of rows 1 to 25 by 1, an image that merely
    // gained a line differs in row 25 alone.
    for (const ScrollOp& scroll : *image.scrolls) {
      const int bottom = std::min(scroll.bottom, rows);
      const int height = bottom - scroll.top + 1;
      const int count = std::min(scroll.count, height);
      if (height <= 0 || count <= 0) continue;
      hideCursor();
      // Many terminals fill scrolled-in lines with the current background, so it must be the plain
      // one to match the blank cells put in the shadow.
      AppendAttribute(out, 0x07);
      out += "\x1b[" + std::to_string(scroll.top) + ";" + std::to_string(bottom) + "r";
      // A line feed scrolls the region only from its bottom row, so the cursor goes there first.
      AppendMove(out, bottom, 1);
      out.append(static_cast<std::size_t>(count), '\n');
      out += "\x1b[r";
      ScreenCell* base = drawn_.shadow.data();
      const int width = image.columns;
      // Going from the top down reads each source row before it is overwritten.
      for (int row = scroll.top; row <= bottom; ++row) {
        ScreenCell* target = base + (row - 1) * width;
        if (row + count <= bottom) {
          std::copy_n(base + (row - 1 + count) * width, width, target);
        } else {
          std::fill_n(target, width, ScreenCell{});
        }
      }
    }
  }

  // Zero is no screen position, so the first changed cell always gets a move; neighbours that
  // follow it in the same row need none.
  int atRow = 0;
  int atColumn = 0;
  for (int row = 1; row <= rows; ++row) {
    const ScreenCell* wanted = image.cells + (row - 1) * image.columns;
    ScreenCell* shown = drawn_.shadow.data() + (row - 1) * image.columns;
    for (int column = 1; column <= columns; ++column) {
      const ScreenCell cell = wanted[column - 1];
      if (cell == shown[column - 1]) continue;
      hideCursor();
      if (atRow != row || atColumn != column) AppendMove(out, row, column);
      AppendAttribute(out, cell.attribute);
      if (utf8_) {
        out += Cp437Glyph(cell.character);
      } else {
        // Without UTF-8 a control byte would act on the terminal instead of showing, so 00h
        // becomes a blank and the others '?'. Bytes from 80h up go out unchanged.
        const bool control = cell.character < 0x20 || cell.character == 0x7f;
        out += control ? (cell.character == 0 ? ' ' : '?') : static_cast<char>(cell.character);
      }
      shown[column - 1] = cell;
      atRow = row;
      atColumn = column + 1;
    }
  }

  const int cursorRow = std::clamp(image.cursorRow, 1, std::max(rows, 1));
  const int cursorColumn = std::clamp(image.cursorColumn, 1, std::max(columns, 1));
  // Anything already in out may have moved the terminal's cursor, so its place is sent again even
  // when the image's cursor stayed put.
  if (!out.empty() || cursorRow != drawn_.sentCursorRow ||
      cursorColumn != drawn_.sentCursorColumn) {
    AppendMove(out, cursorRow, cursorColumn);
    drawn_.sentCursorRow = cursorRow;
    drawn_.sentCursorColumn = cursorColumn;
  }
  if (image.cursorShown && !drawn_.sentCursorShown) {
    out += "\x1b[?25h";
    drawn_.sentCursorShown = true;
  } else if (!image.cursorShown) {
    hideCursor();
  }
  if (!out.empty()) Send(out);
}

// False means that nothing was drawn, so the scrolls made so far still belong to the next
// presentation.
bool Terminal::PresentSoon(const ScreenImage& image) {
  if (fd_.value < 0) return false;
  if (std::chrono::steady_clock::now() - drawn_.lastPresent < kRefreshInterval) return false;
  Present(image);
  return true;
}

void Terminal::Adopt(const ScreenImage& image) {
  drawn_.shadow.assign(image.cells, image.cells + image.rows * image.columns);
  drawn_.shadowRows = image.rows;
  drawn_.shadowColumns = image.columns;
  drawn_.shadowValid = true;
  // These values match no attribute and no position, so the next presentation sends both afresh
  // wherever the other program left them.
  drawn_.sentAttribute = -1;
  drawn_.sentCursorRow = 0;
  drawn_.sentCursorColumn = 0;
}

}  // namespace korvan::host
