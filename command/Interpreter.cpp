#include "command/Interpreter.h"

#include <vector>

#include "command/BatchText.h"
#include "command/Move.h"

namespace korvan::command {

namespace {

constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::size_t kReadBlock = 4096;
// Batch files that pass control on to one another; past this many the chain is taken
// for a loop (a batch file that names itself) and ended.
constexpr int kMaxChainedBatches = 64;

bool EndsWithBat(std::string_view word) {
  return word.size() > 4 && Upper(word.substr(word.size() - 4)) == ".BAT";
}

// The text after the command word and the one blank or tab that ends it.
std::string_view RestAfterWord(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return {};
  at = line.find_first_of(" \t", at);
  if (at == std::string_view::npos) return {};
  return line.substr(at + 1);
}

}  // namespace

std::optional<std::string> Interpreter::BatchNamed(std::string_view word) {
  const std::string name = EndsWithBat(word) ? std::string(word) : std::string(word) + ".BAT";
  host::SearchRecord record;
  if (files_.FindFirst(name, 0, record).ok()) return name;
  if (EndsWithBat(word)) return name;  // named as a batch file: reading it says what is wrong
  return std::nullopt;
}

void Interpreter::RunLine(std::string_view line) {
  const std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return;
  const std::string command = Upper(words[0]);
  if (command == "REM") return;
  if (command == "EXIT") {
    exitRequested_ = true;
    return;
  }
  if (command == "ECHO") {
    out_ << RestAfterWord(line) << "\r\n";
    return;
  }
  if (command == "MOVE") {
    if (words.size() != 3) {
      out_ << "Required parameter missing\r\n";
      failed_ = true;
      return;
    }
    // Folded as korvan folds the names it gives, so a move reaches the very directory
    // whose FILES.BBS korvan appended, whatever other spellings stand beside it.
    if (!Move(files_, host::FoldName(words[1]), host::FoldName(words[2]), out_)) failed_ = true;
    return;
  }
  if (std::optional<std::string> batch = BatchNamed(words[0])) {
    if (inBatch_) {
      chainedBatch_ = std::move(batch);
    } else {
      RunBatch(std::move(*batch));
    }
    return;
  }
  out_ << kBadCommand << "\r\n";
  failed_ = true;
}

bool Interpreter::ReadBatch(const std::string& dosPath, std::vector<std::string>& lines) {
  host::Result<host::OpenFile> file =
      files_.Open(dosPath, host::Access::kRead, host::Sharing::kCompatibility);
  if (!file.ok()) return false;
  std::string bytes;
  std::vector<std::uint8_t> block(kReadBlock);
  for (;;) {
    host::Result<std::size_t> got = file.value().Read(block);
    if (!got.ok() || got.value() == 0) break;
    bytes.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got.value()));
  }
  (void)file.value().Close();
  lines = BatchLines(bytes);
  return true;
}

void Interpreter::RunBatch(std::string dosPath) {
  inBatch_ = true;
  int batchesRun = 0;
  for (;;) {
    if (++batchesRun > kMaxChainedBatches) {
      out_ << "Batch files pass control in a loop\r\n";
      failed_ = true;
      break;
    }
    std::vector<std::string> lines;
    if (!ReadBatch(dosPath, lines)) {
      out_ << kBadCommand << "\r\n";
      failed_ = true;
      break;
    }
    for (const std::string& line : lines) {
      RunLine(line);
      if (exitRequested_ || chainedBatch_) break;
    }
    if (exitRequested_ || !chainedBatch_) break;
    dosPath = std::move(*chainedBatch_);
    chainedBatch_.reset();
  }
  chainedBatch_.reset();
  inBatch_ = false;
}

std::string Interpreter::Prompt() const {
  const int drive = files_.CurrentDrive().value_or(2);
  std::string prompt(1, static_cast<char>('A' + drive));
  prompt += ":\\";
  prompt += files_.CurrentDirectory(drive).value_or("");
  return prompt + ">";
}

void Interpreter::RunInteractive(std::istream& in, bool prompt) {
  std::string line;
  while (!exitRequested_) {
    if (prompt) out_ << Prompt() << std::flush;
    if (!std::getline(in, line)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    RunLine(line);
    out_ << std::flush;
  }
}

}  // namespace korvan::command
