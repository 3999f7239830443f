#pragma once
// The names each area's FILES.BBS lists, so that an upload is listed there once however
// many runs it takes to move it: a run that failed half-way, a move the interpreter
// refused or a retry adds no second line. Each FILES.BBS is read once per run, when its
// area's first waiting upload is met, and the lines the run appends are remembered.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/channels/ChannelTable.h"
#include "runtime/text/Text.h"

namespace korvan {

// A line's name field is its bytes up to the first blank; a line ends at CR or LF. The
// whole file is read, past any 1Ah, up to where an append would write. Names compare as
// the area's volume compares them: letters without regard to case in every case pair of
// code page 437, trailing blanks and a lone trailing dot not counted. The names' bytes
// decide: no name an uploader chooses can pass for another.
class FiledNames {
 public:
  // Whether the FILES.BBS open on the channel (for append, or for input) lists name, in
  // the line that the run would append for it. Its file is read first when this run has
  // not met it before; a read refused is the failure it raises. A last line without its
  // end that is the start of that very line (one a killed run was writing) does not list
  // it: the rest of the line is what is left to append.
  bool Lists(ChannelTable& channels, int channel, std::string_view name, std::string_view line,
             Site where = Site::current());
  // The same for a FILES.BBS that is not there yet (a dry run meets it so), by its full
  // path: it lists only what the run appended to it.
  bool ListsInNewFile(const Text& fullPath, std::string_view name);
  // The run appended line, name's line, to the FILES.BBS that Lists asked about just
  // before.
  void Appended(std::string_view name, std::string_view line);

 private:
  // The compared forms of one FILES.BBS's names, found by their hashes.
  struct Names {
    struct Entry {
      std::uint64_t key = 0;
      std::uint32_t at = 0;    // in forms
      std::uint32_t size = 0;  // of the form
      bool operator<(const Entry& other) const { return key < other.key; }
    };
    std::string forms;           // the compared forms, one after another
    std::vector<Entry> entries;  // of every line but one cut short, sorted by key
    // The lines this run appended since they were last merged into entries, sorted by
    // key: an append makes room among these few, not among all of the file's lines.
    std::vector<Entry> added;
    std::string cutLine;  // the last line's bytes, when the data ends inside it
  };
  // Where a form was looked for: its key, and where in added an entry of it would go.
  struct Place {
    std::uint64_t key = 0;
    std::size_t at = 0;
  };
  bool Named(const Names& names, std::string_view name, std::string_view line);
  static bool HasForm(const Names& names, std::string_view form, Place& place);
  static void AddForm(Names& names, std::string_view form);
  static void AddFormAt(Names& names, std::string_view form, const Place& place);
  Names& NamesOf(ChannelTable& channels, int channel, Site where);

  std::unordered_map<Text, Names> files_;  // by the full path of the FILES.BBS
  Names* last_ = nullptr;                  // the file Lists asked about last
  std::string contents_;                   // the FILES.BBS being read, kept from file to file
  std::string form_;                       // a compared form, kept from name to name
  // The name Lists asked about last, whose form form_ holds, and where in last_ the
  // form was looked for: the append that follows adds it there without a second look.
  bool lastKnown_ = false;
  std::string lastName_;
  Place lastPlace_;
  std::size_t lastAdded_ = 0;  // how many entries last_ had added then
};

// When a last line without its end (NUL bytes aside) is the start of line: how many of
// line's bytes it holds already, so that only the rest is left to write.
std::optional<std::size_t> StartHeldBy(std::string_view cutLine, std::string_view line);

}  // namespace korvan
