#include "host/terminal/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "host/text/Cp437.h"

namespace korvan::host {

namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(40);

// The PC's colour numbers (blue is 1, red is 4) in ANSI order (red is 1, blue is 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the screen is gone; nothing to report it to
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Whether a byte is waiting within the time, a signal meanwhile (a change notice of the
// directory watch, say) not counting.
bool ByteWithin(int fd, std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    active_ = ::tcgetattr(fd_, &saved_) == 0;
    if (!active_) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &raw);
  }
  ~RawMode() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
};

// The terminal's settings as the run found them, for the handler of the signals that end
// the process (SetSignalDispositions): one terminal per process. Kept is set last.
int settingsFd = -1;
termios settingsAtStart{};
volatile std::sig_atomic_t settingsKept = 0;

// A byte that follows within a moment, when the terminal sends several for one key.
bool ReadFollowingByte(int fd, unsigned char& byte) {
  constexpr int kWithinMilliseconds = 50;
  if (!ByteWithin(fd, std::chrono::milliseconds(kWithinMilliseconds))) return false;
  return ::read(fd, &byte, 1) == 1;
}

// The bytes that belong to the key whose first byte was read: the rest of an escape
// sequence (CSI parameters up to the final byte, SS3 and its letter, Alt and its key) or
// of a UTF-8 character.
void ReadRestOfKey(int fd, unsigned char first) {
  unsigned char byte = 0;
  if (first == 0x1b) {
    if (!ReadFollowingByte(fd, byte)) return;  // Escape by itself
    if (byte == '[') {
      constexpr int kLongestSequence = 32;
      for (int i = 0; i < kLongestSequence; ++i) {
        if (!ReadFollowingByte(fd, byte) || (byte >= 0x40 && byte <= 0x7e)) return;
      }
    } else if (byte == 'O') {
      ReadFollowingByte(fd, byte);
    }
    return;
  }
  int following = first >= 0xf0 ? 3 : first >= 0xe0 ? 2 : first >= 0xc0 ? 1 : 0;
  while (following-- > 0 && ReadFollowingByte(fd, byte)) {
  }
}

}  // namespace

void PutTerminalBack() {
  if (settingsKept == 0) return;
  ::tcsetattr(settingsFd, TCSANOW, &settingsAtStart);
  constexpr char kPlainShownCursor[] = "\x1b[0m\x1b[?25h";
  [[maybe_unused]] const ssize_t ignored =
      ::write(settingsFd, kPlainShownCursor, sizeof kPlainShownCursor - 1);
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

Terminal Terminal::OpenControlling(bool utf8) {
  if (IsTerminal(STDOUT_FILENO)) return Terminal(STDOUT_FILENO, utf8, false);
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return Terminal(fd, utf8, fd >= 0);
}

Terminal::Terminal(int fd, bool utf8, bool ownsFd) : fd_(fd), ownsFd_(ownsFd), utf8_(utf8) {}

Terminal::Terminal(Terminal&& other) noexcept
    : fd_(other.fd_),
      ownsFd_(other.ownsFd_),
      utf8_(other.utf8_),
      shadowValid_(other.shadowValid_),
      shadowRows_(other.shadowRows_),
      shadowColumns_(other.shadowColumns_),
      shadow_(std::move(other.shadow_)),
      sentAttribute_(other.sentAttribute_),
      sentCursorShown_(other.sentCursorShown_),
      sentCursorRow_(other.sentCursorRow_),
      sentCursorColumn_(other.sentCursorColumn_),
      lastPresent_(other.lastPresent_) {
  other.fd_ = -1;
  other.ownsFd_ = false;
}

Terminal::~Terminal() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

std::optional<TerminalSize> Terminal::Size() const {
  if (fd_ < 0) return std::nullopt;
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

void Terminal::Send(const std::string& bytes) {
  if (fd_ >= 0) WriteAll(fd_, bytes);
}

void Terminal::AppendMove(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void Terminal::AppendAttribute(std::string& out, std::uint8_t attribute) {
  if (sentAttribute_ == attribute) return;
  sentAttribute_ = attribute;
  if (attribute == 0x07) {
    out += "\x1b[0m";
    return;
  }
  out += "\x1b[0";
  if (attribute & 0x08) out += ";1";
  if (attribute & 0x80) out += ";5";
  out += ";3" + std::to_string(kAnsiColour[attribute & 0x07]);
  out += ";4" + std::to_string(kAnsiColour[(attribute >> 4) & 0x07]);
  out += "m";
}

void Terminal::Present(const ScreenImage& image) {
  lastPresent_ = std::chrono::steady_clock::now();
  if (fd_ < 0) return;
  const std::optional<TerminalSize> size = Size();
  const int rows = std::min(image.rows, size ? size->rows : image.rows);
  const int columns = std::min(image.columns, size ? size->columns : image.columns);
  std::string out;
  const auto hideCursor = [&] {
    if (sentCursorShown_) {
      out += "\x1b[?25l";
      sentCursorShown_ = false;
    }
  };

  if (!shadowValid_ || shadowRows_ != image.rows || shadowColumns_ != image.columns) {
    hideCursor();
    sentAttribute_ = -1;
    AppendAttribute(out, 0x07);
    out += "\x1b[H\x1b[2J";
    shadow_.assign(static_cast<std::size_t>(image.rows * image.columns), ScreenCell{});
    shadowRows_ = image.rows;
    shadowColumns_ = image.columns;
    shadowValid_ = true;
  } else if (image.scrolls != nullptr) {
    for (const ScrollOp& scroll : *image.scrolls) {
      const int bottom = std::min(scroll.bottom, rows);
      const int height = bottom - scroll.top + 1;
      const int count = std::min(scroll.count, height);
      if (height <= 0 || count <= 0) continue;
      hideCursor();
      AppendAttribute(out, 0x07);
      out += "\x1b[" + std::to_string(scroll.top) + ";" + std::to_string(bottom) + "r";
      AppendMove(out, bottom, 1);
      out.append(static_cast<std::size_t>(count), '\n');
      out += "\x1b[r";
      ScreenCell* base = shadow_.data();
      const int width = image.columns;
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

  int atRow = 0;
  int atColumn = 0;
  for (int row = 1; row <= rows; ++row) {
    const ScreenCell* wanted = image.cells + (row - 1) * image.columns;
    ScreenCell* shown = shadow_.data() + (row - 1) * image.columns;
    for (int column = 1; column <= columns; ++column) {
      const ScreenCell cell = wanted[column - 1];
      if (cell == shown[column - 1]) continue;
      hideCursor();
      if (atRow != row || atColumn != column) AppendMove(out, row, column);
      AppendAttribute(out, cell.attribute);
      if (utf8_) {
        out += Cp437Glyph(cell.character);
      } else {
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
  if (!out.empty() || cursorRow != sentCursorRow_ || cursorColumn != sentCursorColumn_) {
    AppendMove(out, cursorRow, cursorColumn);
    sentCursorRow_ = cursorRow;
    sentCursorColumn_ = cursorColumn;
  }
  if (image.cursorShown && !sentCursorShown_) {
    out += "\x1b[?25h";
    sentCursorShown_ = true;
  } else if (!image.cursorShown) {
    hideCursor();
  }
  if (!out.empty()) Send(out);
}

bool Terminal::PresentSoon(const ScreenImage& image) {
  if (fd_ < 0) return false;
  if (std::chrono::steady_clock::now() - lastPresent_ < kRefreshInterval) return false;
  Present(image);
  return true;
}

void Terminal::Adopt(const ScreenImage& image) {
  shadow_.assign(image.cells, image.cells + image.rows * image.columns);
  shadowRows_ = image.rows;
  shadowColumns_ = image.columns;
  shadowValid_ = true;
  sentAttribute_ = -1;
  sentCursorRow_ = 0;
  sentCursorColumn_ = 0;
}

void Terminal::WriteRaw(std::string_view bytes) {
  if (fd_ >= 0) WriteAll(fd_, bytes);
}

void Terminal::Bell() {
  WriteRaw("\a");
}

std::optional<std::pair<int, int>> Terminal::QueryCursor() {
  if (fd_ < 0) return std::nullopt;
  RawMode raw(fd_);
  WriteAll(fd_, "\x1b[6n");
  std::string reply;
  while (reply.size() < 32) {
    if (!ByteWithin(fd_, std::chrono::milliseconds(500))) return std::nullopt;
    char c = 0;
    if (::read(fd_, &c, 1) != 1) return std::nullopt;
    if (reply.empty() && c != '\x1b') continue;
    reply += c;
    if (c == 'R') break;
  }
  int row = 0;
  int column = 0;
  if (std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &column) != 2) return std::nullopt;
  sentCursorRow_ = row;
  sentCursorColumn_ = column;
  return std::make_pair(row, column);
}

void Terminal::EchoOff() {
  if (fd_ < 0) return;
  if (settingsKept == 0) {
    if (::tcgetattr(fd_, &settingsAtStart) != 0) return;
    settingsFd = fd_;
    settingsKept = 1;
  }
  termios quiet = settingsAtStart;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  ::tcsetattr(fd_, TCSANOW, &quiet);
}

void Terminal::RestoreSettings() {
  if (fd_ < 0 || settingsKept == 0 || settingsFd != fd_) return;
  ::tcsetattr(fd_, TCSANOW, &settingsAtStart);
}

void WaitForKey(int fd) {
  RawMode raw(fd);
  // A short pause first; whatever is typed before or during it is thrown away.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ::tcflush(fd, TCIFLUSH);
  unsigned char key = 0;
  ssize_t got = 0;
  while ((got = ::read(fd, &key, 1)) < 0 && errno == EINTR) {
  }
  if (got == 1) ReadRestOfKey(fd, key);
}

}  // namespace korvan::host
