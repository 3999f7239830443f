#pragma once
// Standard error (handle 2) as korvan's channel for notes to an operator who is not
// watching the screen: cron's mail, a service's journal. Each line is written at once; a
// failed write is ignored. An output with no descriptor writes nothing.

#include <string_view>

namespace korvan::host {

class ErrorOutput {
 public:
  explicit ErrorOutput(int fd = -1) : fd_(fd) {}
  // Standard error, unless it is to be quiet or was not open when the program started
  // (a descriptor 2 opened later belongs to a file of the run, never to the notes).
  static ErrorOutput StandardError(bool quiet);

  bool writes() const { return fd_ >= 0; }
  // The line and a line feed.
  void WriteLine(std::string_view line) const;

 private:
  int fd_;
};

}  // namespace korvan::host
