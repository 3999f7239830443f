// Fuzzing the listing scan. The bytes are the listing file of a small board with a few
// waiting uploads (Board). The scan runs in this process on the real run-time and host
// file services, as the run's steps 10100 to 10300 run it; when it ends without a
// failure and wrote MOVE lines, the batch file is carried out by the command
// interpreter, as the batch run would. Checked against what the rules give for the
// listing (ForeseenScan): the failure, if any; the batch file, byte for byte; and every
// file of the board afterwards: every upload exists exactly once, where its first MOVE
// line sends it, and every FILES.BBS holds its old bytes and then the found entries'
// lines, each with CR LF. Nothing else appears, goes or changes. The run counts work
// as left undone exactly when an entry was passed over as unsafe or as taken, or the
// listing's first bytes show it is no DOS text file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "command/Interpreter.h"
#include "fuzz/Expect.h"
#include "fuzz/listing/Board.h"
#include "fuzz/listing/ForeseenScan.h"
#include "host/Host.h"
#include "mover/Mover.h"
#include "runtime/Runtime.h"

namespace korvan::fuzz {
namespace {

// A host on the board with no screen. It takes its current drive and directory from the
// process's current directory, which is bbs/ only while it is made, so that the fuzzer's
// own relative paths keep working.
class WorkingIn {
 public:
  explicit WorkingIn(const std::string& directory) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~WorkingIn() { std::filesystem::current_path(before_); }
  WorkingIn(const WorkingIn&) = delete;
  WorkingIn& operator=(const WorkingIn&) = delete;

 private:
  std::filesystem::path before_;
};

host::Host HostOn(const Board& board) {
  const WorkingIn inBbs(board.BbsDirectory());
  return host::Host(host::Environment({}, board.DriveSettings()), host::Terminal(-1, false, false),
                    false, true);
}

// The process state of a whole fuzzing run: the board, and a host on it.
struct Fixture {
  Board board;
  host::Host host = HostOn(board);
};

// Steps 10100 to 10300 of a run with the default settings; the failure number, or 0.
int Scan(Runtime& run, MoverValues& values) {
  try {
    AssignText(values.settings.batchName, "TEMP.BAT");
    SetDefaultSettings(values.settings);
    ClearBatchFile(run, values.settings);
    ScanListing(run, values.settings, values.scan, values.work);
    values.batchSize = MeasureBatchFile(run, values.settings);
  } catch (const Failure& failure) {
    run.channels.CloseAll();  // as the end of a failed run does
    return failure.number;
  }
  return 0;
}

void CheckFailure(int number, ForeseenScan::End end) {
  switch (end) {
    case ForeseenScan::End::kDone:
      Expect(number == 0, "a listing whose uploads' areas exist is scanned without failure");
      break;
    case ForeseenScan::End::kLineTooLong:
      Expect(number == failure::kIllegalFunctionCall, "a line too long to read fails with 5");
      break;
    case ForeseenScan::End::kNoArea:
      Expect(number == failure::kPathNotFound || number == failure::kBadFileName,
             "a found upload whose area is no directory fails with 76, or 64 for a bad name");
      break;
  }
}

}  // namespace
}  // namespace korvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace korvan;
  using namespace korvan::fuzz;
  static Fixture fixture;
  const std::string_view listing(reinterpret_cast<const char*>(bytes), size);
  fixture.board.Reset(listing);
  fixture.host.files.ForgetDirectories();  // the board was made anew behind its back

  Runtime run(fixture.host);
  MoverValues values;
  const int failure = Scan(run, values);
  const ForeseenScan foreseen = ForeseeScan(listing);
  CheckFailure(failure, foreseen.end);
  Expect(fixture.board.BbsFile("TEMP.BAT") == foreseen.batch,
         "the batch file holds the found entries' MOVE lines");
  Expect(run.process.workLeftUndone() == (foreseen.passedOver > 0 || foreseen.oddText),
         "work is left undone exactly when an entry was passed over as unsafe or taken, or "
         "the listing is not a DOS text file");

  const bool batchRuns = failure == 0 && values.batchSize > 0;
  if (batchRuns) {
    fixture.host.files.ForgetDirectories();
    std::ostringstream shown;
    command::Interpreter(fixture.host.files, shown).RunLine("TEMP.BAT");
    fixture.host.files.ForgetDirectories();
  }
  Expect(fixture.board.Files() == ForeseenFiles(foreseen, batchRuns),
         "the board holds every upload once, where its MOVE line sends it, and FILES.BBS lines");
  return 0;
}
