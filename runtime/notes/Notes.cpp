#include "runtime/notes/Notes.h"

#include <string>

namespace korvan {

void Notes::Tell(std::string_view note, host::NotePriority priority) const {
  std::string line = "korvan: ";
  line += note;
  errors_.WriteLine(line, priority);
}

void Notes::Plan(std::string_view line) const {
  std::string planned(line);
  planned += '\n';
  output_.Write(planned);
}

}  // namespace korvan
