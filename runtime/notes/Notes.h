#pragma once
// What the run tells besides its screen: notes for an operator who is not watching it,
// one line each on standard error (none when standard error is the screen's own
// terminal), and the lines of a dry run's plan on standard output.

#include <string_view>

#include "host/system/ErrorOutput.h"
#include "host/system/StandardOutput.h"

namespace korvan {

class Notes {
 public:
  Notes(const host::ErrorOutput& errors, host::StandardOutput& output)
      : errors_(errors), output_(output) {}

  // "korvan: " and the note; the journal takes it at its priority (work left undone, a
  // missing setting or file, unless said otherwise).
  void Tell(std::string_view note,
            host::NotePriority priority = host::NotePriority::kWarning) const;
  // One line of the plan, ended by a line feed.
  void Plan(std::string_view line) const;

 private:
  const host::ErrorOutput& errors_;
  host::StandardOutput& output_;
};

}  // namespace korvan
