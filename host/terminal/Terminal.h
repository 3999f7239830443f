#pragma once
// The controlling terminal as the PC's screen and keyboard. The screen is standard
// output when that is a terminal, else /dev/tty when the process has one, else
// nothing (the console model still runs with nothing to show it). Drawing is done
// by differences against what the terminal was last sent, so the terminal is
// written only when the console asks for a presentation.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/system/Descriptor.h"
#include "host/terminal/Screen.h"

namespace korvan::host {

bool IsTerminal(int fd);

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

class Terminal {
 public:
  // Finds the screen as described above. utf8 selects UTF-8 glyphs.
  static Terminal OpenControlling(bool utf8);
  // A terminal on an already open descriptor (tests); the descriptor is not closed.
  Terminal(int fd, bool utf8, bool ownsFd);
  Terminal(Terminal&&) noexcept = default;
  Terminal& operator=(Terminal&&) = delete;

  bool exists() const { return fd_.value >= 0; }
  // Whether output to fd lands on this screen's terminal.
  bool Shows(int fd) const;
  // The terminal's size, or nothing when there is no terminal or it does not say.
  std::optional<TerminalSize> Size() const;

  // Makes the terminal show the image exactly, now.
  void Present(const ScreenImage& image);
  // The same, but at most once per refresh interval; cheap when skipped.
  bool PresentSoon(const ScreenImage& image);
  // What the terminal shows is unknown: the next presentation clears it and draws all.
  void Invalidate() { drawn_.shadowValid = false; }
  // What the terminal shows is taken to be the image (after a child drew on it).
  void Adopt(const ScreenImage& image);
  // Text sent as it is, at the terminal's cursor (output that bypasses the model).
  void WriteRaw(std::string_view bytes);
  void Bell();

  // The terminal's cursor position, 1-based, asked with a cursor position report.
  std::optional<std::pair<int, int>> QueryCursor();

  // Typed keys are not echoed from now on (they wait in the input queue). The settings
  // found the first time are kept, and put back by RestoreSettings and, should SIGTERM or
  // SIGHUP end the process, by PutTerminalBack (host/restore) before the signal takes effect.
  void EchoOff();
  // The settings found by the first EchoOff, as they were (before a child and at the end).
  void RestoreSettings();

 private:
  // A descriptor number that a move hands on, leaving -1 behind.
  struct Number {
    int value = -1;
    Number(int fd = -1) : value(fd) {}
    Number(Number&& other) noexcept : value(std::exchange(other.value, -1)) {}
  };
  // What the terminal was last sent (TerminalDrawing.cpp).
  struct Drawn {
    bool shadowValid = false;
    int shadowRows = 0;
    int shadowColumns = 0;
    std::vector<ScreenCell> shadow;
    int sentAttribute = -1;
    bool sentCursorShown = true;
    int sentCursorRow = 0;
    int sentCursorColumn = 0;
    std::chrono::steady_clock::time_point lastPresent{};
  };

  void Send(std::string_view bytes);
  void AppendMove(std::string& out, int row, int column);
  void AppendAttribute(std::string& out, std::uint8_t attribute);

  Number fd_;
  Descriptor owned_;  // fd_ itself when this terminal opened it, else nothing
  bool utf8_ = true;
  Drawn drawn_;
};

// Waits for one key at the terminal on fd: pending input is thrown away first, echo and
// signal keys are off while waiting (so Ctrl-C is a key), and the settings are restored.
// The bytes of one key (an escape sequence such as an arrow key's, or one UTF-8
// character) are read as that one key, so none of them is left over.
void WaitForKey(int fd);

}  // namespace korvan::host
