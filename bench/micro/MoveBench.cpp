// The interpreter's MOVE of one upload into its area, as a batch file line gives it: an
// upload directory of 10,000 entries, 100 area directories. Each pass moves every
// upload into its area and the next pass moves them all back, so every iteration is a
// real move that the indexes follow. And the batch file of such moves cut into lines.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "bench/micro/MicroBoard.h"
#include "command/BatchText.h"
#include "command/Interpreter.h"
#include "command/MoveCommand.h"
#include "host/move/MoveSession.h"

namespace korvan::bench {
namespace {

constexpr std::size_t kUploads = 10'000;
constexpr std::size_t kAreas = 100;

struct MoveBoard {
  explicit MoveBoard(std::size_t uploads) {
    std::vector<std::string> names = UploadNames(uploads, 5);
    const std::filesystem::path upload = dir / "e" / "UPLOAD";
    std::filesystem::create_directories(upload);
    for (std::size_t a = 0; a < kAreas; ++a) {
      std::ostringstream area;
      area << "A" << a;
      std::filesystem::create_directories(dir / "d" / "DOWNLOAD" / area.str());
      areas.push_back(area.str());
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::ofstream(upload / names[i]) << "upload\r\n";
      const std::string& area = areas[i % kAreas];
      there.push_back({"E:\\UPLOAD\\" + names[i], "D:\\DOWNLOAD\\" + area});
      back.push_back({"D:\\DOWNLOAD\\" + area + "\\" + names[i], "E:\\UPLOAD"});
    }
    SettleDirectory(upload);
  }
  struct Line {
    std::string source;
    std::string destination;
  };
  ScratchDir dir;
  std::vector<std::string> areas;
  std::vector<Line> there;
  std::vector<Line> back;
};

// The moves of one pass there or back, one per iteration, as korvan-command makes them.
void BM_MoveCommand(benchmark::State& state) {
  MoveBoard board(kUploads);
  MicroHost micro(board.dir.path());
  host::MoveSession moves;
  std::ostringstream out;
  const command::MoveReports reports(out);
  std::size_t next = 0;
  bool returning = false;
  for (auto _ : state) {
    const MoveBoard::Line& line = returning ? board.back[next] : board.there[next];
    if (!command::RunMoveCommand(micro.host.files, moves, line.source, line.destination, reports)) {
      state.SkipWithError("a move failed");
      break;
    }
    if (++next == board.there.size()) {
      next = 0;
      returning = !returning;
    }
    if (out.tellp() > (1 << 20)) {
      state.PauseTiming();
      out.str({});
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveCommand);

// A whole batch file of korvan's MOVE lines, 10,000 uploads into 100 areas, run by the
// interpreter with the number of threads given (1: one line at a time), and the next
// iteration's batch moving them all back.
void BM_MoveBatch(benchmark::State& state) {
  MoveBoard board(kUploads);
  const auto write = [&](const std::string& name, const std::vector<MoveBoard::Line>& lines) {
    std::ofstream batch(board.dir.path() / "e" / name, std::ios::binary);
    for (const MoveBoard::Line& line : lines) {
      // korvan's shape: the name padded to its 13-character field, then ten blanks
      const std::size_t name = line.source.size() - (line.source.find_last_of('\\') + 1);
      batch << "MOVE " << line.source << std::string(13 - name + 10, ' ') << line.destination
            << "\r\n";
    }
  };
  write("THERE.BAT", board.there);
  write("BACK.BAT", board.back);
  MicroHost micro(board.dir.path());
  std::ostringstream out;
  command::Interpreter interpreter(micro.host.files, out, static_cast<int>(state.range(0)));
  bool returning = false;
  for (auto _ : state) {
    interpreter.RunLine(returning ? "E:\\BACK.BAT" : "E:\\THERE.BAT");
    returning = !returning;
    state.PauseTiming();
    const bool failed = interpreter.exitCode() != 0;
    out.str({});
    state.ResumeTiming();
    if (failed) {
      state.SkipWithError("a move failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kUploads));
}
BENCHMARK(BM_MoveBatch)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host's move alone, on host paths: the open and shared lock of the source and the
// rename that cannot replace.
void BM_MoveWithoutReplacing(benchmark::State& state) {
  MoveBoard board(kUploads);
  const std::string upload = (board.dir / "e" / "UPLOAD").string();
  const std::string download = (board.dir / "d" / "DOWNLOAD").string();
  std::vector<std::string> names = UploadNames(kUploads, 5);
  host::MoveSession moves;
  std::size_t next = 0;
  bool returning = false;
  for (auto _ : state) {
    const std::string inUpload = upload + "/" + names[next];
    const std::string inArea = download + "/" + board.areas[next % kAreas] + "/" + names[next];
    const host::MoveOutcome outcome =
        returning ? moves.MoveWithoutReplacing(inArea, inUpload, host::SourceSeen::kRegularFile)
                  : moves.MoveWithoutReplacing(inUpload, inArea, host::SourceSeen::kRegularFile);
    if (!outcome.moved) {
      state.SkipWithError("a move failed");
      break;
    }
    if (++next == names.size()) {
      next = 0;
      returning = !returning;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveWithoutReplacing);

// Cutting a batch file of MOVE lines, as korvan writes it, into lines and words, read in
// the blocks the interpreter reads.
void BM_BatchLines(benchmark::State& state) {
  constexpr std::size_t kBlock = 4096;
  std::string batch;
  const std::vector<std::string> names = UploadNames(kUploads, 7);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string source = "E:\\UPLOAD\\" + names[i];
    source.resize(35, ' ');
    batch += "MOVE " + source + " D:\\DOWNLOAD\\A" + std::to_string(i % kAreas) + "\r\n";
  }
  std::size_t words = 0;
  for (auto _ : state) {
    command::BatchLineReader reader;
    command::BatchLine line;
    for (std::size_t at = 0; at < batch.size(); at += kBlock) {
      std::string_view bytes = std::string_view(batch).substr(at, kBlock);
      while (reader.Take(bytes, line)) words += command::SplitWords(line.text).size();
    }
  }
  benchmark::DoNotOptimize(words);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(batch.size()));
}
BENCHMARK(BM_BatchLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvan::bench
