/*
 * Turns the raw bytes of a batch file into lines, and a line into words or the two paths of a
 * move. A caller passes each block to Take until it returns false, then reads the next, and calls
 * Finish at the end for a line left open. Between calls the reader keeps the partial line and its
 * flags, so a block may end anywhere. SplitWords copies its words, while KorvanMoveLine returns
 * views into the line it was given.
 */
#include "command/BatchText.h"

namespace korvan::command {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The bytes that end a line, end the data or are dropped.
bool IsControl(char c) {
  return c == '\r' || c == '\x1a' || c == '\0';
}

// Only one "@" goes: "  @ @REM" becomes "@REM".
std::string_view DropLeading(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  if (!line.empty() && line.front() == '@') line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  return line;
}

}  // namespace

bool BatchLineReader::Take(std::string_view& bytes, BatchLine& line) {
  while (!ended_ && !bytes.empty()) {
    // The flag outlives a call, so a CR that ends one block and the LF that opens the next still
    // count as one line end. A LF anywhere else stays in the text.
    if (afterCr_) {
      afterCr_ = false;
      if (bytes.front() == '\n') {
        bytes.remove_prefix(1);
        continue;
      }
    }
    // The text up to the next byte that means something here: CR, 1Ah or NUL.
    std::size_t run = 0;
    while (run < bytes.size() && !IsControl(bytes[run])) ++run;
    if (run > 0) {
      pending_ = true;
      Append(bytes.substr(0, run));
    }
    if (run == bytes.size()) {
      bytes = {};
      break;
    }
    // A NUL matches neither test below, so the loop goes on and the text on both sides of it is
    // joined.
    const char c = bytes[run];
    bytes.remove_prefix(run + 1);
    if (c == '\x1a') {
      ended_ = true;
      break;
    }
    if (c == '\r') {
      afterCr_ = true;
      Complete(line);
      return true;
    }
  }
  return false;
}

void BatchLineReader::Append(std::string_view text) {
  // line_ never exceeds maxLine_, so this cannot wrap. With a limit of 4096 and 4000 bytes held,
  // 200 more add 96 and set tooLong_.
  const std::size_t room = maxLine_ - line_.size();
  if (text.size() > room) {
    line_.append(text.substr(0, room));
    tooLong_ = true;
  } else {
    line_.append(text);
  }
}

bool BatchLineReader::Finish(BatchLine& line) {
  if (!pending_) return false;
  Complete(line);
  return true;
}

void BatchLineReader::Complete(BatchLine& line) {
  line.text = DropLeading(line_);
  line.tooLong = tooLong_;
  line_.clear();
  pending_ = false;
  tooLong_ = false;
}

std::vector<std::string> BatchLines(std::string_view bytes) {
  std::vector<std::string> lines;
  BatchLineReader reader(std::numeric_limits<std::size_t>::max());
  BatchLine line;
  while (reader.Take(bytes, line)) lines.push_back(line.text);
  if (reader.Finish(line)) lines.push_back(line.text);
  return lines;
}

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  words.reserve(4);  // a MOVE line's three words without growing
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (at > start) words.emplace_back(line.substr(start, at - start));
  }
  return words;
}

std::optional<MoveWords> KorvanMoveLine(std::string_view line) {
  constexpr std::string_view kCommand = "MOVE ";
  constexpr std::size_t kNameField = 13;
  constexpr std::size_t kGap = 10;
  if (!line.starts_with(kCommand)) return std::nullopt;
  line.remove_prefix(kCommand.size());
  const std::size_t end = line.find_first_of(" \t");
  if (end == 0 || end == std::string_view::npos) return std::nullopt;
  MoveWords words{line.substr(0, end), line.substr(end)};
  // The name field's padding, then the gap.
  const std::size_t name = words.source.size() - (words.source.find_last_of('\\') + 1);
  // Keeps the unsigned subtraction below from wrapping. For E:\UPLOAD\STONES12.ZIP the name has 12
  // characters, so 13 - 12 + 10 = 11 blanks must follow.
  if (name > kNameField) return std::nullopt;
  const std::size_t blanks = kNameField - name + kGap;
  if (words.destination.find_first_not_of(' ') != blanks) return std::nullopt;
  words.destination.remove_prefix(blanks);
  if (words.destination.empty() ||
      words.destination.find_first_of(" \t") != std::string_view::npos) {
    return std::nullopt;
  }
  return words;
}

}  // namespace korvan::command
