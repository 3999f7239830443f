#pragma once
// The text of a batch file and of a command line, as the interpreter reads them.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::command {

// The longest batch line that is carried out (after its NUL bytes are dropped); a longer
// one is cut off and refused, never run in part.
inline constexpr std::size_t kMaxBatchLine = 4096;

struct BatchLine {
  std::string text;      // without the leading blanks and "@"
  bool tooLong = false;  // longer than the limit: text holds only its beginning
};

// Cuts a batch file into lines by the DOS text conventions as its bytes arrive, block
// by block, holding no more than one line: CR or CR LF ends a line, a 1Ah byte ends the
// data, NUL bytes are dropped. Each line loses its leading blanks and a leading "@".
class BatchLineReader {
 public:
  explicit BatchLineReader(std::size_t maxLine = kMaxBatchLine) : maxLine_(maxLine) {}

  // Takes bytes from the front of `bytes` up to the end of the next line: true with that
  // line when one ended, false when the bytes are used up first (or the data has ended).
  bool Take(std::string_view& bytes, BatchLine& line);
  // After the last bytes: the last line, when one was begun and no CR ended it.
  bool Finish(BatchLine& line);
  // A 1Ah byte was read: nothing after it belongs to the data.
  bool ended() const { return ended_; }

 private:
  void Complete(BatchLine& line);
  // Adds text to the line, as far as the limit lets it.
  void Append(std::string_view text);

  std::size_t maxLine_;
  std::string line_;
  bool pending_ = false;  // a line has begun that no CR has ended yet
  bool tooLong_ = false;  // the line has outgrown the limit
  bool afterCr_ = false;  // the last byte was a CR: a LF right after it goes with it
  bool ended_ = false;
};

// Every line of a whole batch file's bytes, of any length.
std::vector<std::string> BatchLines(std::string_view bytes);

// The words of a command line, separated by blanks or tabs.
std::vector<std::string> SplitWords(std::string_view line);

// The source and destination of a line in the very shape korvan writes its MOVE lines:
// "MOVE", one blank, the source, whose last name is the 13-character name field of a
// listing line with its padding, ten blanks, the destination; neither holds a blank or a
// tab, and nothing follows. So the blanks after a name of n characters (n at most 13) are
// 23 - n. Nothing for any other line.
struct MoveWords {
  std::string_view source;
  std::string_view destination;
};
std::optional<MoveWords> KorvanMoveLine(std::string_view line);

}  // namespace korvan::command
