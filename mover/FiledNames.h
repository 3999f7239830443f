#pragma once
// The names each area's FILES.BBS lists, so that an upload is listed there once however
// many runs it takes to move it: a run that failed half-way, a move the interpreter
// refused or a retry adds no second line. Each FILES.BBS is read once per run, when its
// area's first waiting upload is met, and the lines the run appends are remembered.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/channels/ChannelTable.h"
#include "runtime/text/Text.h"

namespace korvan {

// A line's name field is its bytes up to the first blank; a line ends at CR or LF, and
// the data at 1Ah. Names compare as the area's volume compares them: letters without
// regard to case in every case pair of code page 437, trailing blanks and a lone
// trailing dot not counted.
class FiledNames {
 public:
  // Whether the FILES.BBS open on the channel (for append, or for input) lists name, in
  // the line that the run would append for it. Its file is read first when this run has
  // not met it before; a read refused is the failure it raises. A last line without its
  // end that runs past the name into the first bytes of that very line (one a killed run
  // was writing) does not list it: the whole line is appended after it.
  bool Lists(ChannelTable& channels, int channel, std::string_view name, std::string_view line,
             Site where = Site::current());
  // The same for a FILES.BBS that is not there yet (a dry run meets it so), by its full
  // path: it lists only what the run appended to it.
  bool ListsInNewFile(const Text& fullPath, std::string_view name);
  // Whether the data of the FILES.BBS Lists asked about last ends inside a line (the first
  // bytes of one a killed run was writing, or a last line without its end), so that a
  // line appended now would run on from it.
  bool EndsInsideLine() const { return last_ != nullptr && last_->endsInsideLine; }
  // Whether that last line is the whole of line but its end: a kill came just before it.
  bool CutLineIs(std::string_view line) const {
    return EndsInsideLine() && !last_->cutLine.empty() && last_->cutLine == line;
  }
  // The run appended name's line to the FILES.BBS open on the channel, which Lists asked
  // about just before.
  void Appended(std::string_view name);

 private:
  // The hashes of the folded names of one FILES.BBS, sorted.
  struct Names {
    std::vector<std::uint64_t> keys;  // of every line but one cut short
    bool endsInsideLine = false;
    std::string cutLine;  // the last line's bytes, when the data ends inside it
  };
  bool Named(const Names& names, std::string_view name, std::string_view line) const;
  Names& NamesOf(ChannelTable& channels, int channel, Site where);

  std::unordered_map<Text, Names> files_;  // by the full path of the FILES.BBS
  Names* last_ = nullptr;                  // the file Lists asked about last
  std::string contents_;                   // the FILES.BBS being read, kept from file to file
};

// The key two names share when the area's volume takes them for one.
std::uint64_t FiledNameKey(std::string_view name);

}  // namespace korvan
