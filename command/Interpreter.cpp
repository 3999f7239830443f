#include "command/Interpreter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "command/BatchText.h"
#include "command/MoveCommand.h"
#include "host/text/Ascii.h"

namespace korvan::command {

namespace {

constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::size_t kReadBlock = 4096;
// Batch files that pass control on to one another; past this many the chain is taken
// for a loop (a batch file that names itself) and ended.
constexpr int kMaxChainedBatches = 64;

bool EndsWithBat(std::string_view word) {
  return word.size() > 4 && host::AsciiUpper(word.substr(word.size() - 4)) == ".BAT";
}

// The text after the command word and the one blank or tab that ends it.
std::string_view RestAfterWord(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return {};
  at = line.find_first_of(" \t", at);
  if (at == std::string_view::npos) return {};
  return line.substr(at + 1);
}

// One line of standard input up to its LF, of which at most kMaxBatchLine bytes are
// kept; false at the end of the input with nothing read.
bool ReadInputLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (line.size() <= kMaxBatchLine) {
      line += static_cast<char>(c);
    } else {
      tooLong = true;
    }
  }
}

}  // namespace

Interpreter::Interpreter(host::FileSystem& files, std::ostream& out, int threads,
                         host::ErrorOutput errors)
    : files_(files), out_(out), reports_(out, errors) {
  // A move's look-up lists its directory first: only one whose listing showed a leftover
  // temporary is listed again to sweep it.
  moves_.SkipSweepUnless(
      [&files](const std::string& directory) { return files.MayHoldMoveTemporaries(directory); });
  if (threads > 1) {
    parallel_ = std::make_unique<ParallelMoves>(files_, moves_, reports_, failed_, threads);
  }
}

std::optional<std::string> Interpreter::BatchNamed(std::string_view word) {
  const std::string name = EndsWithBat(word) ? std::string(word) : std::string(word) + ".BAT";
  host::SearchRecord record;
  if (files_.FindFirst(name, 0, record).ok()) return name;
  if (EndsWithBat(word)) return name;  // named as a batch file: reading it says what is wrong
  return std::nullopt;
}

void Interpreter::RunLine(std::string_view line) {
  const bool ofBatch = inBatch_;
  RunCommand(line);
  // A directory held by another program is waited for once a batch, or once a command
  // line outside any: it may be free by the next.
  if (!ofBatch) moves_.ForgetHeldDirectories();
}

void Interpreter::RunCommand(std::string_view line) {
  const std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return;
  const std::string command = host::AsciiUpper(words[0]);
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
    if (!RunMoveCommand(files_, moves_, host::FoldName(words[1]), host::FoldName(words[2]),
                        reports_))
      failed_ = true;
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

Interpreter::BatchEnd Interpreter::RunBatchFile(const std::string& dosPath) {
  host::Result<host::OpenFile> file =
      files_.Open(dosPath, host::Access::kRead, host::Sharing::kCompatibility);
  if (!file.ok()) return BatchEnd::kCannotOpen;
  BatchLineReader reader;
  BatchLine line;
  std::vector<std::uint8_t> block(kReadBlock);
  const auto carryOut = [&] {
    if (parallel_ && !line.tooLong) {
      if (const std::optional<MoveWords> move = KorvanMoveLine(line.text)) {
        parallel_->TakeLine(host::FoldName(move->source), host::FoldName(move->destination));
        return true;
      }
      parallel_->Finish();
    }
    if (line.tooLong) {
      out_ << "Line too long\r\n";
      failed_ = true;
    } else {
      RunLine(line.text);
    }
    return !exitRequested_ && !chainedBatch_;
  };
  // The moves still under way are reported before whatever ends the batch.
  const auto finish = [&](BatchEnd end) {
    if (parallel_) parallel_->EndBatch();
    return end;
  };
  bool first = true;
  while (!reader.ended()) {
    host::Result<std::size_t> got = file.value().Read(block);
    if (!got.ok()) return finish(BatchEnd::kReadError);
    if (got.value() == 0) break;
    std::string_view bytes(reinterpret_cast<const char*>(block.data()), got.value());
    if (parallel_ && std::exchange(first, false) && got.value() == block.size()) {
      // A batch longer than its first block: its lines told from its length, as many as
      // the first block's are long.
      const host::Result<std::int64_t> length = file.value().Length();
      const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
      if (length.ok() && lines > 0) {
        parallel_->ExpectLines(static_cast<std::size_t>(length.value()) / (block.size() / lines));
      }
    }
    while (reader.Take(bytes, line)) {
      if (!carryOut()) return BatchEnd::kDone;
    }
  }
  if (reader.Finish(line)) carryOut();
  return finish(BatchEnd::kDone);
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
    const BatchEnd end = RunBatchFile(dosPath);
    if (end == BatchEnd::kCannotOpen) {
      out_ << kBadCommand << "\r\n";
      failed_ = true;
      break;
    }
    if (end == BatchEnd::kReadError) {
      // Nothing after the unreadable part can be trusted to be what was written.
      out_ << "Error reading batch file " << dosPath << "\r\n";
      failed_ = true;
      exitRequested_ = true;
      break;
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
    bool tooLong = false;
    if (!ReadInputLine(in, line, tooLong)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (tooLong) {
      out_ << "Line too long\r\n";
      failed_ = true;
    } else {
      RunLine(line);
    }
    out_ << std::flush;
  }
}

}  // namespace korvan::command
