#pragma once
// The PC text screen as korvan uses it: a model of cells, a text window of rows
// 1..R-1 that scrolls, a bottom row R that never does, a print position, and a
// hardware cursor that follows the print position only while it is visible. The
// model is the authority; the host terminal presents it at every pause and, while
// printing goes on, no more often than its refresh interval.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/system/StandardOutput.h"
#include "host/terminal/Screen.h"
#include "host/terminal/Terminal.h"
#include "runtime/failure/Failure.h"

namespace korvan {

struct CursorShape {
  std::uint8_t start = 7;
  std::uint8_t stop = 7;
  bool operator==(const CursorShape&) const = default;
};

struct ConsoleState {
  std::uint8_t screenRows = 25;     // R
  std::uint8_t screenColumns = 80;  // C
  std::uint8_t windowTop = 1;
  std::uint8_t windowBottom = 24;  // R - 1
  std::uint8_t cursorRow = 1;
  std::uint8_t cursorColumn = 1;  // C + 1: the row is full, a wrap is pending
  bool cursorVisible = false;
  CursorShape cursorShape{};
  CursorShape startCursorShape{};
  std::uint8_t textAttribute = 0x07;
  bool outputRedirected = false;
  bool screenPrepared = false;
};

class Console {
 public:
  // terminalSize: the display's geometry at start, or nothing when there is no terminal.
  Console(host::Terminal& terminal, host::StandardOutput& standardOutput,
          std::optional<host::TerminalSize> terminalSize);

  void SetOutputRedirected(bool redirected) { state_.outputRedirected = redirected; }

  // Writes the text at the print position and ends the line.
  void PrintLine(std::string_view text);
  // Any argument may be absent. Failure 5 for an argument out of range.
  void LocateCursor(std::optional<int> row, std::optional<int> column,
                    std::optional<int> visibility, Site where = Site::current());
  void ClearScreen();
  void EndLine();

  // Direct console output (the failure report): standard output when it is redirected,
  // else the screen at the hardware cursor, as a teletype writes it.
  void WriteDirect(std::string_view bytes);
  // A line end of the report moves the print position down, but not below the window.
  void NoteReportLineEnd();

  // Around a child program: the cursor shown at the print position before it, and
  // after it the print position taken from where the child left the cursor.
  void BeforeChild();
  void AfterChild();
  // End of the run: the start-up cursor shown at the print position.
  void RestoreAtEnd();

  // A pause: the terminal shows the model exactly, and buffered output is written.
  void Present();

  const ConsoleState& state() const { return state_; }
  host::ScreenCell CellAt(int row, int column) const;
  int hardwareRow() const { return hardwareRow_; }
  int hardwareColumn() const { return hardwareColumn_; }
  bool hardwareCursorShown() const { return !sentHidden_; }
  int bellCount() const { return bellCount_; }

 private:
  struct CursorType {
    CursorShape shape;
    bool hidden = false;
    bool operator==(const CursorType&) const = default;
  };

  void PrepareScreen();
  void ShowByte(std::uint8_t byte);
  void ControlByte(std::uint8_t byte);
  void ApplyCursor();
  void SendCursorType(CursorType type);
  void FollowWithHardwareCursor();
  void ScrollRows(int top, int bottom);
  void BlankRows(int top, int bottom);
  void TeletypeByte(std::uint8_t byte);
  void PrintRedirected(std::string_view text);
  host::ScreenCell& Cell(int row, int column);
  host::ScreenImage Image() const;
  bool InWindow() const { return state_.cursorRow <= state_.windowBottom; }

  host::Terminal& terminal_;
  host::StandardOutput& standardOutput_;
  ConsoleState state_;
  std::vector<host::ScreenCell> cells_;
  std::vector<host::ScrollOp> scrolls_;  // made since the last presentation
  int hardwareRow_ = 1;
  int hardwareColumn_ = 1;
  CursorType sent_{};  // the cursor type the display has now
  bool sentHidden_ = false;
  bool modeSwitchPending_ = false;
  bool scrollPending_ = false;
  int redirectedColumn_ = 1;     // bytes written since the last line end, plus one
  std::string redirectedBytes_;  // the line PrintRedirected writes, kept from line to line
  int bellCount_ = 0;
};

}  // namespace korvan
