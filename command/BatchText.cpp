#include "command/BatchText.h"

namespace korvan::command {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view DropLeading(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  if (!line.empty() && line.front() == '@') line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  return line;
}

}  // namespace

bool BatchLineReader::Take(std::string_view& bytes, BatchLine& line) {
  while (!ended_ && !bytes.empty()) {
    const char c = bytes.front();
    bytes.remove_prefix(1);
    if (afterCr_) {
      afterCr_ = false;
      if (c == '\n') continue;
    }
    if (c == '\x1a') {
      ended_ = true;
      break;
    }
    if (c == '\0') continue;
    if (c == '\r') {
      afterCr_ = true;
      Complete(line);
      return true;
    }
    pending_ = true;
    if (line_.size() < maxLine_) {
      line_ += c;
    } else {
      tooLong_ = true;
    }
  }
  return false;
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
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (at > start) words.emplace_back(line.substr(start, at - start));
  }
  return words;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace korvan::command
