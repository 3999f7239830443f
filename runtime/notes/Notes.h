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

  // Notes told together: written at once when they fill a block, and at the end of the
  // batch's life (a failure raised meanwhile included), in the order told.
  class Batch {
   public:
    explicit Batch(const Notes& notes) : notes_(notes) {}
    ~Batch() { Write(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void Tell(std::string_view note, host::NotePriority priority = host::NotePriority::kWarning);

   private:
    void Write();

    const Notes& notes_;
    std::string lines_;
  };

 private:
  const host::ErrorOutput& errors_;
  host::StandardOutput& output_;
};

}  // namespace korvan
