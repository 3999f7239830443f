#pragma once
// Standard output (handle 1) as the program writes it when it is not the screen:
// collected in a buffer and written in large blocks; a failed write is ignored.

#include <string>
#include <string_view>

namespace korvan::host {

class StandardOutput {
 public:
  explicit StandardOutput(int fd = 1) : fd_(fd) {}
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  ~StandardOutput() { Flush(); }

  void Write(std::string_view bytes);
  void Flush();

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace korvan::host
