// The screen model: the text window, wrapping, scrolling, control bytes, the room
// check, cursor placement and the redirected path.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "runtime/console/Console.h"
#include "tests/support/Expected.h"
#include "tests/support/TempDir.h"

namespace korvan {
namespace {

using test::FailureOf;

using namespace std::string_literals;

// A console with no terminal behind it (the model runs with nothing to show it).
class ConsoleModel : public ::testing::Test {
 protected:
  // The fixed size of 25 rows by 80 columns is what the positions in these tests are counted from.
  // Members are built in the order they are declared, so terminal and out exist before console is
  // given them.
  ConsoleModel() : console(terminal, out, host::TerminalSize{25, 80}) {
    // Visibility 0 hides the cursor; the tests of the hardware cursor start from that state.
    console.LocateCursor(std::nullopt, std::nullopt, 0);
    console.ClearScreen();
  }

  // The row's characters from column 1, trailing blanks removed.
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= console.state().screenColumns; ++column) {
      text += static_cast<char>(console.CellAt(row, column).character);
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // The print position, where the next text goes. The hardware cursor is kept apart from it and
  // may stand elsewhere.
  std::pair<int, int> Position() const {
    return {console.state().cursorRow, console.state().cursorColumn};
  }

  // Descriptor -1 is not an open file, so these tests can judge only the state the model keeps.
  host::Terminal terminal{-1, true, false};
  host::StandardOutput out{-1};
  Console console;
};

// The 80th byte does not move on to row 2 by itself. If it did, the line end would follow from
// there and leave the cursor on row 3.
TEST_F(ConsoleModel, ATextOfExactlyTheWidthTakesOneRow) {
  console.PrintLine(std::string(80, 'a'));
  EXPECT_EQ(Row(1), std::string(80, 'a'));
  EXPECT_EQ(Position(), std::make_pair(2, 1)) << "no blank row follows";
  console.PrintLine("next");
  EXPECT_EQ(Row(2), "next");
}

TEST_F(ConsoleModel, ATextOneLongerPutsItsLastByteOnTheNextRow) {
  // Byte 81 wraps to row 2, and the line end then goes on to row 3.
  console.PrintLine(std::string(80, 'a') + "b");
  EXPECT_EQ(Row(2), "b");
  EXPECT_EQ(Position(), std::make_pair(3, 1));
}

// The window is rows 1 to 24, and row 25 lies below it.
TEST_F(ConsoleModel, ALineEndOnTheWindowBottomScrollsTheWindowOnly) {
  console.LocateCursor(25, 1, std::nullopt);
  console.PrintLine("bottom");  // row 25: the line end moves to row 24 and scrolls
  EXPECT_EQ(Row(25), "bottom") << "the bottom row never scrolls";
  EXPECT_EQ(Position(), std::make_pair(24, 1));
  console.LocateCursor(1, 1, std::nullopt);
  console.PrintLine("first");
  // The line end on row 24 moves the window up by one: this text goes to row 23, "first" is lost
  // from row 1, row 24 becomes blank and row 25 stays.
  console.LocateCursor(24, 1, std::nullopt);
  console.PrintLine("last of window");
  EXPECT_EQ(Row(23), "last of window");
  EXPECT_EQ(Row(1), "") << "row 1 scrolled away";
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(25), "bottom");
  EXPECT_EQ(Position(), std::make_pair(24, 1));
}

// The counterpart of the test above: a line end scrolls from row 24, not on reaching it.
TEST_F(ConsoleModel, ALineEndOnRow23MovesDownWithoutScrolling) {
  console.PrintLine("top");
  console.LocateCursor(23, 1, std::nullopt);
  console.PrintLine("x");
  EXPECT_EQ(Row(1), "top");
  EXPECT_EQ(Position(), std::make_pair(24, 1));
}

TEST_F(ConsoleModel, PrintingLeavesTheRestOfTheRowAlone) {
  console.PrintLine("Working    ");
  console.LocateCursor(1, 1, std::nullopt);
  console.PrintLine("Nothing to do!  Hey Cool, I'm outta here!");
  // Column 10 is the "o" of "to", so just that cell changes and "to" becomes "tx".
  console.LocateCursor(1, 10, std::nullopt);
  console.PrintLine("x");
  EXPECT_EQ(Row(1), "Nothing tx do!  Hey Cool, I'm outta here!");
  EXPECT_EQ(Position(), std::make_pair(2, 1));
  console.LocateCursor(3, 1, std::nullopt);
  console.PrintLine("a longer text here");
  console.LocateCursor(3, 1, std::nullopt);
  // Five bytes replace "a lon" and leave "ger text here" behind them.
  console.PrintLine("short");
  EXPECT_EQ(Row(3), "shortger text here");
  console.LocateCursor(5, 1, std::nullopt);
  console.PrintLine("");
  EXPECT_EQ(Row(6), "") << "an empty text does not blank the next row";
}

TEST_F(ConsoleModel, TheRoomCheckEndsTheLineBeforeATextThatDoesNotFit) {
  // From column 70 there are 11 columns left, 70 to 80. Twenty bytes do not fit and start on row
  // 6; ten bytes do and stay on their row.
  console.LocateCursor(5, 70, std::nullopt);
  console.PrintLine(std::string(20, 'a'));
  EXPECT_EQ(Row(6), std::string(20, 'a')) << "a 20-byte text at column 70 starts a new row";
  console.LocateCursor(10, 70, std::nullopt);
  console.PrintLine(std::string(10, 'b'));
  EXPECT_EQ(Row(10), std::string(69, ' ') + std::string(10, 'b'));
  console.LocateCursor(12, 1, std::nullopt);
  // No row could hold 300 bytes, so a room check here would only leave row 12 empty. The text
  // starts at once and wraps.
  console.PrintLine(std::string(300, 'c'));
  EXPECT_EQ(Row(12), std::string(80, 'c')) << "at column 1 there is no room check";
}

TEST_F(ConsoleModel, ControlBytesMoveTheCursorOrShowSymbols) {
  struct Case {
    const char* what;
    std::string text;
    int row;  // where the printed "X" lands
    int column;
  };
  // Positions count from row 1, column 1 of a cleared screen. Tab stops lie eight columns apart:
  // after "1234567" the cursor is in column 8, so a single blank reaches the stop at column 9.
  const Case cases[] = {
      {"a tab at column 1 goes to column 9", "\tX", 1, 9},
      {"a tab at column 8 writes one blank", "1234567\tX", 1, 9},
      {"CR breaks the line", "ab\rX", 2, 1},
      {"LF breaks the line", "ab\nX", 2, 1},
      {"VT goes to the window's top", "\n\n\vX", 1, 1},
      {"cursor right", "\x1cX", 1, 2},
      {"cursor left from column 1 stays on the window's top", "\x1dX", 1, 1},
      {"cursor down", "\x1fX", 2, 1},
      {"cursor up from row 2", "\n\x1eX", 1, 1},
      {"backspace is a symbol", "\x08X", 1, 2},
      {"the end-of-file byte is a symbol", "\x1aX", 1, 2},
  };
  for (const Case& c : cases) {
    // Clearing also puts the cursor back to row 1, column 1, so no case depends on the one before
    // it.
    console.ClearScreen();
    console.PrintLine(c.text + "\x01");
    EXPECT_EQ(console.CellAt(c.row, c.column).character, 'X') << c.what;
  }
  console.ClearScreen();
  console.PrintLine("\x08");
  // The byte is stored in the cell as a character and erases nothing.
  EXPECT_EQ(console.CellAt(1, 1).character, 0x08);
}

TEST_F(ConsoleModel, FormFeedClearsAndTheBellDoesNotMove) {
  console.PrintLine("before");
  // The form feed wipes "before" and "abc" and sends the cursor to the top, where "d" lands. The
  // literals are split because c and d are hex digits and would lengthen the escapes before them.
  console.PrintLine(
      "ab\x07"
      "c\x0c"
      "d");
  EXPECT_EQ(console.bellCount(), 1);
  EXPECT_EQ(Row(1), "d");
  EXPECT_EQ(Row(2), "");
  console.ClearScreen();
  console.PrintLine(
      "ab\x07"
      "c");
  // The bell takes no cell, so "c" follows "b" directly.
  EXPECT_EQ(Row(1), "abc");
}

TEST_F(ConsoleModel, CursorRightWrapsOnlyInsideTheWindow) {
  // Leaves the cursor in column 80, where one more step right has to wrap or stop. On row 3 it
  // wraps to row 4, column 1; on row 25 even two steps stay in column 80.
  const std::string toLastColumn(79, 'a');
  console.LocateCursor(3, 1, std::nullopt);
  console.PrintLine(toLastColumn + "\x1cX");
  EXPECT_EQ(console.CellAt(4, 1).character, 'X');
  console.LocateCursor(25, 1, std::nullopt);
  console.PrintLine(toLastColumn + "\x1c\x1cY");
  EXPECT_EQ(console.CellAt(25, 80).character, 'Y') << "no wrap outside the window";
}

TEST_F(ConsoleModel, LocateCursorRefusesArgumentsOutOfRange) {
  struct Case {
    std::optional<int> row, column, visibility;
  };
  // Each case gives one value and leaves the other two out, so the failure can come from that
  // value alone. The edges are 0 and 26 for the row, 0 and 81 for the column, and -1 and 2 for the
  // visibility. Values beyond a byte, such as 256, fail with the same code 5.
  const Case bad[] = {{0, {}, {}},  {26, {}, {}}, {{}, 0, {}},   {{}, 81, {}},  {{}, {}, 2},
                      {-1, {}, {}}, {{}, {}, -1}, {256, {}, {}}, {{}, 256, {}}, {{}, {}, 256}};
  for (const Case& c : bad) {
    EXPECT_EQ(FailureOf([&] { console.LocateCursor(c.row, c.column, c.visibility); }), 5)
        << c.row.value_or(-99) << "," << c.column.value_or(-99) << ","
        << c.visibility.value_or(-99);
  }
  // Row 25 may be addressed although it is outside the window.
  EXPECT_EQ(FailureOf([&] { console.LocateCursor(25, 1, std::nullopt); }), 0);
  EXPECT_EQ(FailureOf([&] { console.LocateCursor(1, 80, 1); }), 0);
}

TEST_F(ConsoleModel, ClearScreenBlanksTheBottomRowToo) {
  console.LocateCursor(25, 1, std::nullopt);
  console.PrintLine("bottom");
  console.ClearScreen();
  EXPECT_EQ(Row(25), "");
  // The cursor returns to the top even when it was left below the window.
  EXPECT_EQ(Position(), std::make_pair(1, 1));
  EXPECT_FALSE(console.hardwareCursorShown());
}

TEST_F(ConsoleModel, TheHiddenCursorStaysWhereItWasPlaced) {
  console.LocateCursor(12, 10, std::nullopt);
  console.PrintLine("|");
  // While hidden, the hardware cursor keeps the place LocateCursor gave it, though printing has
  // moved the print position to row 13.
  EXPECT_EQ(console.hardwareRow(), 12);
  EXPECT_EQ(console.hardwareColumn(), 10);
  EXPECT_EQ(Position(), std::make_pair(13, 1));
  // Omitted arguments leave the row and column alone, so "abc" prints on row 13 and its line end
  // takes both positions to row 14.
  console.LocateCursor(std::nullopt, std::nullopt, 1);
  console.PrintLine("abc");
  EXPECT_EQ(console.hardwareRow(), 14) << "a visible cursor follows the print position";
  EXPECT_TRUE(console.hardwareCursorShown());
}

TEST_F(ConsoleModel, TheEndOfTheRunShowsTheCursorAtThePrintPosition) {
  console.PrintLine("banner");
  console.PrintLine("");
  // Two line ends have put the print position on row 3. The cursor, hidden since the fixture's
  // setup, is moved there and shown.
  console.RestoreAtEnd();
  EXPECT_TRUE(console.hardwareCursorShown());
  EXPECT_EQ(console.hardwareRow(), 3);
  EXPECT_EQ(console.hardwareColumn(), 1);
}

TEST(ConsoleGeometry, OnlyPcTextModesAreKept) {
  host::Terminal terminal{-1, true, false};
  host::StandardOutput out{-1};
  struct Case {
    int rows, columns, expectRows, expectColumns;
  };
  // Rows may be 25, 43 or 50 and columns 40 or 80. Each is judged alone: 30x40 keeps its 40
  // columns and gets 25 rows, while 25x132 keeps its rows and gets 80 columns.
  const Case cases[] = {{25, 80, 25, 80}, {43, 80, 43, 80},  {50, 80, 50, 80}, {25, 40, 25, 40},
                        {24, 80, 25, 80}, {25, 132, 25, 80}, {30, 40, 25, 40}};
  for (const Case& c : cases) {
    Console console(terminal, out, host::TerminalSize{c.rows, c.columns});
    EXPECT_EQ(console.state().screenRows, c.expectRows) << c.rows << "x" << c.columns;
    EXPECT_EQ(console.state().screenColumns, c.expectColumns) << c.rows << "x" << c.columns;
    // The last row stays outside the scrolling window in every mode.
    EXPECT_EQ(console.state().windowBottom, c.expectRows - 1);
  }
  // With no known size the console takes 25 by 80.
  Console none(terminal, out, std::nullopt);
  EXPECT_EQ(none.state().screenRows, 25);
  EXPECT_EQ(none.state().screenColumns, 80);
}

TEST(ConsoleRedirected, PrintLineWritesBytesWithLineEndsAndNoWrap) {
  test::TempDir dir;
  const auto file = dir / "out";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  {
    host::Terminal terminal{-1, true, false};
    host::StandardOutput out{fd};
    Console console(terminal, out, std::nullopt);
    console.SetOutputRedirected(true);
    // Placing the cursor sends nothing to the file, and neither does the ClearScreen below.
    console.LocateCursor(12, 10, std::nullopt);
    console.PrintLine("|");
    // The s suffix keeps the bytes after the NUL, which a plain literal would cut off. The NUL is
    // dropped from the output, and the lone CR and the lone LF each come out as CR LF.
    console.PrintLine("a\0b\rc\nd"s);
    console.PrintLine(std::string(100, 'x'));
    console.PrintLine("");
    console.ClearScreen();
    EXPECT_EQ(console.CellAt(12, 10).character, ' ') << "the screen is not written";
    // The bytes have to reach the descriptor before it is closed and the file is read back.
    out.Flush();
  }
  ::close(fd);
  EXPECT_EQ(test::ReadFile(file), "|\r\nab\r\nc\r\nd\r\n" + std::string(100, 'x') + "\r\n\r\n");
}

}  // namespace
}  // namespace korvan
