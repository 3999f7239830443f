/*
 * Puts operator notes on the error output and plan lines on standard output; a batch gathers its
 * notes in one string and sends them in blocks.
 */
#include "runtime/notes/Notes.h"

#include <string>

namespace korvan {

void Notes::Tell(std::string_view note, host::NotePriority priority) const {
  std::string line = "korvan: ";
  line += note;
  errors_.WriteLine(line, priority);
}

void Notes::Batch::Tell(std::string_view note, host::NotePriority priority) {
  if (!notes_.errors_.writes()) return;
  constexpr std::size_t kBlock = 64 * 1024;
  std::string line = "korvan: ";
  line += note;
  notes_.errors_.AddLine(lines_, line, priority);
  if (lines_.size() >= kBlock) Write();
}

void Notes::Batch::Write() {
  notes_.errors_.WriteLines(lines_);
  // Emptied so that the destructor's Write does not send these lines again.
  lines_.clear();
}

void Notes::Plan(std::string_view line) const {
  std::string planned(line);
  planned += '\n';
  output_.Write(planned);
}

}  // namespace korvan
