/*
 * Models a text screen as an array of cells and changes it as lines are printed, the cursor is
 * moved or direct output arrives. Two positions run side by side: the print position in state_,
 * where printed lines go, and the hardware cursor, where direct output goes. Scrolls are noted
 * beside the cells, handed to the terminal with them, and forgotten once presented. The first
 * screen operation prepares the screen; until then direct output bypasses the model. With output
 * redirected, printed lines and direct output go to standard output and leave the cells alone.
 */
#include "runtime/console/Console.h"

#include <algorithm>

namespace korvan {

namespace {

bool AcceptedGeometry(int rows, int columns) {
  return (columns == 40 || columns == 80) && (rows == 25 || rows == 43 || rows == 50);
}

}  // namespace

Console::Console(host::Terminal& terminal, host::StandardOutput& standardOutput,
                 std::optional<host::TerminalSize> terminalSize)
    : terminal_(terminal), standardOutput_(standardOutput) {
  int rows = 25;
  int columns = 80;
  // An 80 by 43 display is kept as it is, with the window ending at row 42. One of 40 columns and
  // 30 rows becomes 40 by 25, and 132 columns or no terminal at all gives 80 by 25, each with the
  // switch pending.
  if (terminalSize && AcceptedGeometry(terminalSize->rows, terminalSize->columns)) {
    rows = terminalSize->rows;
    columns = terminalSize->columns;
  } else {
    // Any other display is switched to 25 rows at the first screen operation.
    columns = terminalSize && terminalSize->columns == 40 ? 40 : 80;
    modeSwitchPending_ = true;
  }
  state_.screenRows = static_cast<std::uint8_t>(rows);
  state_.screenColumns = static_cast<std::uint8_t>(columns);
  state_.windowTop = 1;
  state_.windowBottom = static_cast<std::uint8_t>(rows - 1);
  // The terminal cannot tell its cursor shape; it is taken as the normal one, shown.
  state_.startCursorShape = state_.cursorShape;
  sent_ = CursorType{state_.startCursorShape, false};
  sentHidden_ = false;
  cells_.assign(static_cast<std::size_t>(rows * columns), host::ScreenCell{});
}

// Rows and columns count from 1: at 80 columns, row 2 column 1 is index 80. Nothing is checked
// here, so a pending wrap must be resolved first; column 81 would fall on the next row.
host::ScreenCell& Console::Cell(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * state_.screenColumns + (column - 1))];
}

host::ScreenCell Console::CellAt(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * state_.screenColumns + (column - 1))];
}

// The image points at cells_ and scrolls_ without copying them, so it must be used before either
// changes.
host::ScreenImage Console::Image() const {
  host::ScreenImage image;
  image.rows = state_.screenRows;
  image.columns = state_.screenColumns;
  image.cells = cells_.data();
  image.cursorRow = hardwareRow_;
  image.cursorColumn = hardwareColumn_;
  image.cursorShown = !sentHidden_;
  image.scrolls = &scrolls_;
  return image;
}

void Console::Present() {
  standardOutput_.Flush();
  terminal_.Present(Image());
  scrolls_.clear();
}

void Console::PrepareScreen() {
  if (state_.screenPrepared) return;
  // Scrolls noted so far are dropped because the blanking replaces whatever they moved.
  if (modeSwitchPending_) {
    BlankRows(1, state_.screenRows);
    scrolls_.clear();
    terminal_.Invalidate();
    modeSwitchPending_ = false;
  }
  if (scrollPending_) {
    ScrollRows(state_.windowTop, state_.windowBottom);
    scrollPending_ = false;
  }
  state_.screenPrepared = true;
}

void Console::BlankRows(int top, int bottom) {
  const host::ScreenCell blank{' ', state_.textAttribute};
  std::fill(cells_.begin() + (top - 1) * state_.screenColumns,
            cells_.begin() + bottom * state_.screenColumns, blank);
}

// Moves rows top + 1 to bottom up by one and blanks the last. The forward copy may overlap because
// its target lies before its source.
void Console::ScrollRows(int top, int bottom) {
  const int width = state_.screenColumns;
  std::copy(cells_.begin() + top * width, cells_.begin() + bottom * width,
            cells_.begin() + (top - 1) * width);
  BlankRows(bottom, bottom);
  // Repeated scrolls of the same rows merge into one entry. Its count stops at the height of the
  // region: after 24 scrolls of rows 1 to 24 nothing of the old rows is left.
  if (!scrolls_.empty() && scrolls_.back().top == top && scrolls_.back().bottom == bottom) {
    scrolls_.back().count = std::min(scrolls_.back().count + 1, bottom - top + 1);
  } else {
    scrolls_.push_back(host::ScrollOp{top, bottom, 1});
  }
}

void Console::PrintLine(std::string_view text) {
  if (state_.outputRedirected) {
    PrintRedirected(text);
    return;
  }
  // A text that does not fit in the rest of the row starts on a new one: from column 71 of 80
  // there is room for 10 bytes, so 11 move down. Control bytes count as one each.
  const int room = state_.screenColumns - state_.cursorColumn + 1;
  if (state_.cursorColumn > 1 && (static_cast<int>(text.size()) > room || text.size() >= 256)) {
    EndLine();
  }
  PrepareScreen();
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20) {
      ShowByte(byte);
    } else {
      ControlByte(byte);
    }
  }
  EndLine();
  // Until the terminal answers true the scrolls are kept, so that the next image still carries
  // them.
  if (terminal_.PresentSoon(Image())) scrolls_.clear();
}

void Console::PrintRedirected(std::string_view text) {
  if (redirectedColumn_ > 1 &&
      (static_cast<int>(text.size()) > state_.screenColumns - redirectedColumn_ + 1 ||
       text.size() >= 256)) {
    standardOutput_.Write("\r\n");
    redirectedColumn_ = 1;
  }
  std::string& bytes = redirectedBytes_;
  bytes.clear();
  for (const char c : text) {
    if (c == '\0') continue;
    // Each CR or LF becomes a full line end, so a CR LF pair in the text gives two.
    if (c == '\r' || c == '\n') {
      bytes += "\r\n";
      redirectedColumn_ = 1;
    } else {
      bytes += c;
      ++redirectedColumn_;
    }
  }
  bytes += "\r\n";
  redirectedColumn_ = 1;
  standardOutput_.Write(bytes);
}

void Console::ShowByte(std::uint8_t byte) {
  // The wrap waits for the next byte: a text that exactly fills the row leaves the column at 81,
  // and the line end that follows does not add an empty row.
  if (state_.cursorColumn == state_.screenColumns + 1) EndLine();
  Cell(state_.cursorRow, state_.cursorColumn) = host::ScreenCell{byte, state_.textAttribute};
  ++state_.cursorColumn;
  if (state_.cursorVisible) FollowWithHardwareCursor();
}

void Console::FollowWithHardwareCursor() {
  hardwareRow_ = state_.cursorRow;
  hardwareColumn_ = std::min<int>(state_.cursorColumn, state_.screenColumns);
}

void Console::EndLine() {
  state_.cursorColumn = 1;
  // From the bottom row the print position first steps back to the window's last row, so the test
  // below scrolls the window and printing goes on there: row 25 ends at row 24.
  if (state_.cursorRow == state_.screenRows) {
    state_.cursorRow = static_cast<std::uint8_t>(state_.screenRows - 1);
  }
  if (state_.cursorRow == state_.windowBottom) {
    ScrollRows(state_.windowTop, state_.windowBottom);
  } else {
    ++state_.cursorRow;
  }
  if (state_.cursorVisible) FollowWithHardwareCursor();
}

void Console::ControlByte(std::uint8_t byte) {
  const int columns = state_.screenColumns;
  switch (byte) {
    case 0x07:
      ++bellCount_;
      terminal_.Bell();
      return;
    case 0x09:
      // Writes at least one space, up to the next column of 1, 9, 17 and so on: from column 9 it
      // stops at 17. From column 80 it writes one space and leaves the wrap pending.
      do {
        ShowByte(' ');
      } while ((state_.cursorColumn - 1) % 8 != 0);
      return;
    case 0x0A:
    case 0x0D:
      EndLine();
      return;
    case 0x0B:
      state_.cursorRow = state_.windowTop;
      state_.cursorColumn = 1;
      break;
    case 0x0C:
      BlankRows(1, state_.screenRows);
      state_.cursorRow = 1;
      state_.cursorColumn = 1;
      break;
    case 0x1C:
      if (state_.cursorColumn < columns) {
        ++state_.cursorColumn;
      } else if (InWindow() && state_.cursorRow != state_.windowBottom) {
        ++state_.cursorRow;
        state_.cursorColumn = 1;
      }
      break;
    case 0x1D:
      if (state_.cursorColumn > 1) {
        // With a wrap pending the column is 81, and this step brings it to 80, the last real
        // column.
        state_.cursorColumn = static_cast<std::uint8_t>(std::min(state_.cursorColumn - 1, columns));
      } else if (InWindow() && state_.cursorRow != state_.windowTop) {
        --state_.cursorRow;
        state_.cursorColumn = static_cast<std::uint8_t>(columns);
      }
      break;
    case 0x1E:
      if (InWindow() && state_.cursorRow != state_.windowTop) --state_.cursorRow;
      break;
    case 0x1F:
      if (InWindow() && state_.cursorRow != state_.windowBottom) ++state_.cursorRow;
      break;
    default:
      ShowByte(byte);  // shown as the display's symbol for the code
      return;
  }
  if (state_.cursorVisible) FollowWithHardwareCursor();
}

void Console::LocateCursor(std::optional<int> row, std::optional<int> column,
                           std::optional<int> visibility, Site where) {
  const auto outOfByte = [](const std::optional<int>& argument) {
    return argument && (*argument < 0 || *argument > 255);
  };
  // Every argument is held to a byte before anything changes. The visibility is stored next, ahead
  // of the screen limits: on 25 rows, row 300 fails with it untouched, row 30 after it is set.
  if (outOfByte(row) || outOfByte(column) || outOfByte(visibility)) {
    RaiseFailure(failure::kIllegalFunctionCall, where);
  }
  if (visibility) {
    if (*visibility != 0 && *visibility != 1) RaiseFailure(failure::kIllegalFunctionCall, where);
    state_.cursorVisible = *visibility == 1;
  }
  if (row && (*row < 1 || *row > state_.screenRows)) {
    RaiseFailure(failure::kIllegalFunctionCall, where);
  }
  if (column && (*column < 1 || *column > state_.screenColumns)) {
    RaiseFailure(failure::kIllegalFunctionCall, where);
  }
  PrepareScreen();
  if (row) state_.cursorRow = static_cast<std::uint8_t>(*row);
  if (column) state_.cursorColumn = static_cast<std::uint8_t>(*column);
  ApplyCursor();
}

void Console::ClearScreen() {
  PrepareScreen();
  BlankRows(1, state_.screenRows);
  state_.cursorRow = state_.windowTop;
  state_.cursorColumn = 1;
  ApplyCursor();
}

// Unlike the following done while printing, this moves the hardware cursor even when it is hidden,
// so direct output then starts at the print position.
void Console::ApplyCursor() {
  hardwareRow_ = state_.cursorRow;
  hardwareColumn_ = std::min<int>(state_.cursorColumn, state_.screenColumns);
  SendCursorType(state_.cursorVisible ? CursorType{state_.cursorShape, false}
                                      : CursorType{state_.cursorShape, true});
}

// Nothing is sent at once: the next image tells the terminal whether the cursor is shown.
void Console::SendCursorType(CursorType type) {
  if (type == sent_) return;
  sent_ = type;
  sentHidden_ = type.hidden;
}

void Console::WriteDirect(std::string_view bytes) {
  if (state_.outputRedirected) {
    standardOutput_.Write(bytes);
    return;
  }
  if (!state_.screenPrepared) {
    // Nothing of the screen is known yet: the terminal writes the text itself.
    terminal_.WriteRaw(bytes);
    return;
  }
  for (const char c : bytes) TeletypeByte(static_cast<std::uint8_t>(c));
  Present();
}

// Works on the hardware cursor alone and leaves the print position where it was. A line feed on
// the last row scrolls the whole screen, bottom row included, and keeps the column. A written byte
// keeps its cell's attribute, and the wrap after the last column comes at once, not with the next
// byte.
void Console::TeletypeByte(std::uint8_t byte) {
  const int rows = state_.screenRows;
  const auto lineFeed = [&] {
    if (hardwareRow_ == rows) {
      ScrollRows(1, rows);
    } else {
      ++hardwareRow_;
    }
  };
  switch (byte) {
    case 0x0D:
      hardwareColumn_ = 1;
      return;
    case 0x0A:
      lineFeed();
      return;
    case 0x07:
      ++bellCount_;
      terminal_.Bell();
      return;
    case 0x08:
      if (hardwareColumn_ > 1) --hardwareColumn_;
      return;
    default:
      Cell(hardwareRow_, hardwareColumn_).character = byte;
      if (++hardwareColumn_ > state_.screenColumns) {
        hardwareColumn_ = 1;
        lineFeed();
      }
  }
}

// Does not scroll: with the window ending at row 24, a print position on row 24 or 25 ends on 24.
void Console::NoteReportLineEnd() {
  state_.cursorColumn = 1;
  state_.cursorRow =
      static_cast<std::uint8_t>(std::min<int>(state_.cursorRow + 1, state_.windowBottom));
}

// The cursor is shown without touching cursorVisible, so AfterChild can hide it again if it was
// hidden.
void Console::BeforeChild() {
  hardwareRow_ = state_.cursorRow;
  hardwareColumn_ = std::min<int>(state_.cursorColumn, state_.screenColumns);
  SendCursorType(CursorType{state_.cursorShape, false});
  Present();
}

void Console::AfterChild() {
  // The child drew on the terminal; the model cannot know what, so what the terminal
  // shows is taken as it is and only later changes are drawn.
  terminal_.Adopt(Image());
  scrolls_.clear();
  // If the terminal gives no position, the print position from before the child stands.
  if (const auto position = terminal_.QueryCursor()) {
    state_.cursorRow =
        static_cast<std::uint8_t>(std::clamp(position->first, 1, int{state_.screenRows}));
    state_.cursorColumn =
        static_cast<std::uint8_t>(std::clamp(position->second, 1, int{state_.screenColumns}));
  }
  ApplyCursor();
  // The bottom row is outside the window, so a child that ended there makes the window scroll and
  // printing resumes on its last row.
  if (state_.cursorRow == state_.screenRows) EndLine();
}

void Console::RestoreAtEnd() {
  // A run that did no screen operation leaves the terminal's picture and cursor alone; just the
  // buffered output is written.
  if (!state_.screenPrepared) {
    standardOutput_.Flush();
    return;
  }
  hardwareRow_ = state_.cursorRow;
  hardwareColumn_ = std::min<int>(state_.cursorColumn, state_.screenColumns);
  SendCursorType(CursorType{state_.startCursorShape, false});
  Present();
}

}  // namespace korvan
