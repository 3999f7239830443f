#pragma once
// What the parts of the terminal share: writing to it, waiting for a byte from it, and
// raw mode for a moment; for host/terminal only.

#include <chrono>
#include <memory>
#include <string_view>

namespace korvan::host {

// Writes all the bytes, a signal meanwhile not counting; gives up where the terminal is
// gone, with nothing to report it to.
void WriteAll(int fd, std::string_view bytes);
// Whether a byte is waiting within the time, a signal meanwhile (a change notice of the
// directory watch, say) not counting.
bool ByteWithin(int fd, std::chrono::milliseconds time);

// The terminal without line editing, echo or signal keys while this lives; its settings
// as found are put back at the end. Nothing on a descriptor that is no terminal.
class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  struct Saved;
  int fd_;
  std::unique_ptr<Saved> saved_;  // nothing when the settings could not be read
};

}  // namespace korvan::host
