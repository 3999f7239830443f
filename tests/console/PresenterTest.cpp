// The terminal presenter draws differences, and only when asked or when its refresh
// interval has passed: printing does not write to the terminal per change.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/terminal/Terminal.h"
#include "runtime/console/Console.h"
#include "tests/support/TempDir.h"

namespace korvan {
namespace {

// The terminal writes to an ordinary file, so Sent() can read back every byte sent so far. The
// file only grows during a test, which lets a test tell by its size whether a call sent anything.
class PresenterOnFile : public ::testing::Test {
 protected:
  PresenterOnFile() : fd(::open((dir / "tty").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)) {}
  ~PresenterOnFile() override { ::close(fd); }
  std::string Sent() const { return test::ReadFile(dir / "tty"); }

  // Declared before fd because members are initialised in declaration order and the initialiser of
  // fd opens a path inside dir.
  test::TempDir dir;
  int fd;
};

TEST_F(PresenterOnFile, ASecondPresentationSendsOnlyWhatChanged) {
  host::Terminal terminal(fd, true, false);
  host::StandardOutput out{-1};
  Console console(terminal, out, host::TerminalSize{25, 80});
  console.LocateCursor(std::nullopt, std::nullopt, 0);
  console.ClearScreen();
  console.PrintLine("banner");
  console.Present();
  const std::size_t first = Sent().size();
  EXPECT_NE(Sent().find("banner"), std::string::npos);

  console.LocateCursor(12, 10, std::nullopt);
  console.PrintLine("|");
  console.Present();
  const std::string second = Sent().substr(first);
  // A move to row 12, column 10, the glyph, then a second move to the same cell, because writing
  // the glyph advances the terminal's own cursor. The banner is not sent again.
  EXPECT_EQ(second, "\x1b[12;10H|\x1b[12;10H") << "one cell and the cursor";
  console.Present();
  EXPECT_EQ(Sent().size(), first + second.size()) << "nothing changed, nothing sent";
}

TEST_F(PresenterOnFile, ShownSymbolsAreCodePage437GlyphsInUtf8) {
  host::Terminal terminal(fd, true, false);
  host::StandardOutput out{-1};
  Console console(terminal, out, host::TerminalSize{25, 80});
  console.ClearScreen();
  // Bytes 01h, 1Ah and 7Fh must come out as pictures, not as raw control codes.
  console.PrintLine("\x01\x1a\xc9\xcd\xbb\xe1\x7f");
  console.Present();
  EXPECT_NE(Sent().find("☺→╔═╗ß⌂"), std::string::npos);
}

TEST_F(PresenterOnFile, AMillionSpinnerStepsDoNotFloodTheTerminal) {
  host::Terminal terminal(fd, true, false);
  host::StandardOutput out{-1};
  Console console(terminal, out, host::TerminalSize{25, 80});
  console.ClearScreen();
  const char spinner[] = "|/-\\";
  for (int i = 0; i < 1'000'000; ++i) {
    console.LocateCursor(12, 10, std::nullopt);
    console.PrintLine(std::string(1, spinner[i % 4]));
  }
  console.Present();
  // Drawing every step would send at least a cursor move and a glyph each time.
  EXPECT_LT(Sent().size(), 1'000'000u);
  // The last step is i = 999,999, and 999,999 % 4 = 3 picks the backslash. The cell is read from
  // the console, so steps that were never drawn still count.
  EXPECT_EQ(console.CellAt(12, 10).character, '\\');
}

}  // namespace
}  // namespace korvan
