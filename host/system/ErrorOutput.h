#pragma once
// Standard error (handle 2) as korvan's channel for notes to an operator who is not
// watching the screen: cron's mail, a service's journal. Each line is written at once; a
// failed write is ignored. An output with no descriptor writes nothing. Where standard
// error is the journal's stream (JOURNAL_STREAM names its device and inode, as systemd
// sets it), each line begins with its priority in the kernel's "<N>" form.

#include <optional>
#include <string>
#include <string_view>

namespace korvan::host {

// A note's priority in the journal: syslog's err, warning and info.
enum class NotePriority { kFailure = 3, kWarning = 4, kInfo = 6 };

class ErrorOutput {
 public:
  explicit ErrorOutput(int fd = -1, bool journal = false) : fd_(fd), journal_(journal) {}
  // Standard error, unless it is to be quiet or was not open when the program started
  // (a descriptor 2 opened later belongs to a file of the run, never to the notes).
  // journalStream: the JOURNAL_STREAM setting, "DEVICE:INODE" in decimal.
  static ErrorOutput StandardError(bool quiet,
                                   const std::optional<std::string>& journalStream = std::nullopt);

  bool writes() const { return fd_ >= 0; }
  // The line and a line feed, after its priority where the journal takes it.
  void WriteLine(std::string_view line, NotePriority priority = NotePriority::kWarning) const;
  // The same line added to `lines`, for lines written together by WriteLines.
  void AddLine(std::string& lines, std::string_view line,
               NotePriority priority = NotePriority::kWarning) const;
  // Whole lines that AddLine put together, in one write where the system takes them so.
  void WriteLines(std::string_view lines) const;

 private:
  int fd_;
  bool journal_;
};

}  // namespace korvan::host
