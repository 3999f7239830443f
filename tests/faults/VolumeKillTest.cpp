// Kills at random moments on every kind of volume a board lives on: a board of a few
// hundred waiting uploads of random sizes (a few of them several MiB) is run by korvan,
// and korvan, korvan-command or both are killed with SIGKILL during the scan or the
// batch. The board sits on one volume, or its uploads on one volume and its areas on
// another of the same kind, so that every move is a copy across file systems. After
// every kill each upload is whole in exactly one place under its own name (or whole
// where it waited beside the one temporary copy being made, or, across file systems,
// whole in both places between the copy and the removal of the source), nothing empty
// or partial stands under a real name, and no FILES.BBS names an upload twice; a run of
// korvan to the end then files every upload once, whole, with one FILES.BBS line each.
//
// KORVAN_KILLS sets the number of kills per case (the test command makes as many as fit
// in a few seconds);
// KORVAN_KILL_SECONDS bounds a case's time; KORVAN_KILL_LOG=1 prints every kill, where it landed
// and what it broke, and goes on after a broken invariant. tests/faults/kill-soak drives this test
// for long runs.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/FaultBoard.h"
#include "tests/support/Volume.h"

// Without KORVAN_KILLS a case kills for about this many seconds, at least a few times and
// at most a few dozen, so that the fast volumes get more kills than the slow ones.
#ifndef KORVAN_KILL_SECONDS
#define KORVAN_KILL_SECONDS 10
#endif

namespace korvan::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

struct KillCase {
  VolumeKind kind;
  bool across;  // uploads and areas on two volumes of the kind
};

std::string NameOf(const KillCase& c) {
  return std::string(c.across ? "AcrossTwo" : "Within") + TraitsOf(c.kind).name;
}

void PrintTo(const KillCase& c, std::ostream* out) {
  *out << NameOf(c);
}

std::vector<KillCase> EveryCase() {
  std::vector<KillCase> cases;
  for (const VolumeKind kind :
       {VolumeKind::kFat, VolumeKind::kExfat, VolumeKind::kNtfs, VolumeKind::kExt4,
        VolumeKind::kXfs, VolumeKind::kBtrfs, VolumeKind::kTmpfs}) {
    cases.push_back({kind, false});
    cases.push_back({kind, true});
  }
  return cases;
}

// The kills of a case: KORVAN_KILLS of them, or as many as fit in the time, which
// KORVAN_KILL_SECONDS may set (with KORVAN_KILLS, it ends a case that is not done by then).
class KillCount {
 public:
  KillCount() : chosen_(std::getenv("KORVAN_KILLS")) {
    const char* seconds = std::getenv("KORVAN_KILL_SECONDS");
    end_ = Clock::now() + std::chrono::seconds(seconds != nullptr   ? std::atoi(seconds)
                                               : chosen_ != nullptr ? 24 * 3600
                                                                    : KORVAN_KILL_SECONDS);
  }
  bool More(int made) const {
    if (chosen_ != nullptr) return made < std::atoi(chosen_) && Clock::now() < end_;
    return made < kFewest || (made < kMost && Clock::now() < end_);
  }

 private:
  static constexpr int kFewest = 3;
  static constexpr int kMost = 40;
  const char* chosen_;
  Clock::time_point end_;
};

bool Soaking() {
  const char* log = std::getenv("KORVAN_KILL_LOG");
  return log != nullptr && std::string(log) == "1";
}

// Uploads of their own bytes: most of a few KiB, some of a few hundred, three of a few
// MiB, so that kills find the batch in a long copy as often as between short moves.
UploadPlan KillPlan(std::mt19937& random) {
  PlanShape shape;
  shape.entries = 216;
  shape.areas = 4;
  shape.waitingCycle = 12;
  shape.waitingInCycle = 11;
  shape.dotLineEvery = 50;
  UploadPlan plan(shape);
  std::uniform_int_distribution<std::size_t> small(16, 6 * 1024);
  std::uniform_int_distribution<std::size_t> medium(8 * 1024, 320 * 1024);
  std::uniform_int_distribution<std::size_t> large(1u << 20, 3u << 20);
  std::uniform_int_distribution<int> percent(0, 99);
  int big = 0;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    PlannedUpload& upload = plan.entries[i];
    if (!upload.waiting) continue;
    const bool isLarge = big < 3 && i % 61 == 13;
    big += isLarge ? 1 : 0;
    const std::size_t size = isLarge               ? large(random)
                             : percent(random) < 8 ? medium(random)
                                                   : small(random);
    std::string bytes = "upload " + upload.name + "\n";
    std::mt19937 fill(static_cast<unsigned>(random()));
    while (bytes.size() < size) bytes += static_cast<char>(fill() & 0xFF);
    bytes.resize(size);
    upload.bytes = std::move(bytes);
  }
  return plan;
}

// What /proc says of a process: gone or a zombie counts as ended.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

// The korvan-command that korvan started, once it runs as that program; 0 before.
pid_t InterpreterOf(pid_t korvan) {
  const std::string task = "/proc/" + std::to_string(korvan) + "/task/" + std::to_string(korvan);
  std::ifstream children(task + "/children");
  pid_t child = 0;
  while (children >> child) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "korvan-command") return child;
  }
  return 0;
}

constexpr Micros kPoll(100);

// When a whole run's batch starts and ends, and when the run ends, from its start.
struct RunTimes {
  Micros batchStart{0};
  Micros batchEnd{0};
  Micros end{0};
};

RunTimes TimeOfAWholeRun(const BoardTree& board, RunResult& result) {
  RunTimes times;
  RunningProgram running(BuiltProgram("korvan"), {}, InBbs(board));
  const auto start = Clock::now();
  const auto since = [&] { return std::chrono::duration_cast<Micros>(Clock::now() - start); };
  pid_t interpreter = 0;
  while (interpreter == 0 && !Ended(running.pid())) {
    interpreter = InterpreterOf(running.pid());
    if (interpreter == 0) std::this_thread::sleep_for(kPoll);
  }
  times.batchStart = since();
  while (interpreter != 0 && !Ended(interpreter) && !Ended(running.pid())) {
    std::this_thread::sleep_for(kPoll);
  }
  times.batchEnd = since();
  result = running.Wait();
  times.end = since();
  return times;
}

enum class Target { kBoth, kInterpreter, kKorvan };

const char* NameOf(Target target) {
  switch (target) {
    case Target::kBoth:
      return "korvan and korvan-command";
    case Target::kInterpreter:
      return "korvan-command";
    case Target::kKorvan:
      return "korvan alone";
  }
  return "";
}

// Where a kill landed, from what ran when it came and what it left behind.
struct Kill {
  Target target = Target::kBoth;
  Micros delay{0};          // from the start of korvan, or of korvan-command
  bool hitRunning = false;  // the process it was meant for still ran
  bool batchRan = false;    // korvan-command ran when the kill came
};

std::string Landing(const Kill& kill, const TreeState& state, bool across) {
  if (!kill.hitRunning) return "after the end";
  if (kill.target == Target::kKorvan && kill.batchRan) return "korvan alone during the batch";
  if (!kill.batchRan) return state.filed == 0 ? "during the scan" : "after the batch";
  if (state.temporaries > 0) return "during a copy";
  if (state.inBothPlaces > 0) {
    return across ? "between the copy and the removal of the source"
                  : "between the link and the removal of the source";
  }
  return state.filed == 0 ? "in the batch, before the first move" : "in the batch, between moves";
}

// Sends the kill: after the delay from korvan's start, or from korvan-command's.
RunResult KillOnce(const BoardTree& board, Kill& kill, Micros patience) {
  RunningProgram running(BuiltProgram("korvan"), {}, InBbs(board));
  const pid_t korvan = running.pid();
  if (kill.target == Target::kInterpreter) {
    const auto giveUp = Clock::now() + patience;
    pid_t interpreter = 0;
    while (interpreter == 0 && !Ended(korvan) && Clock::now() < giveUp) {
      interpreter = InterpreterOf(korvan);
      if (interpreter == 0) std::this_thread::sleep_for(kPoll);
    }
    kill.batchRan = interpreter != 0;
    if (interpreter != 0) {
      std::this_thread::sleep_for(kill.delay);
      kill.hitRunning = !Ended(interpreter);
      NoteKill(interpreter);
      ::kill(interpreter, SIGKILL);
    }
  } else {
    std::this_thread::sleep_for(kill.delay);
    const pid_t interpreter = InterpreterOf(korvan);
    kill.batchRan = interpreter != 0;
    kill.hitRunning = !Ended(korvan);
    NoteKill(korvan);
    if (kill.target == Target::kBoth && interpreter != 0) NoteKill(interpreter);
    ::kill(kill.target == Target::kBoth ? -korvan : korvan, SIGKILL);
  }
  return running.Wait();
}

// Back to the board as it was laid: every upload waiting, the areas holding only their
// old FILES.BBS, no batch file. On one volume the filed uploads are renamed back. Across
// two, E: and D: are symbolic links to the two volumes, each with an upload directory and
// the areas: the uploads are gathered in the upload directory of D:'s volume, and the
// links change places, so that no upload is copied back.
void Relay(const BoardTree& board, const UploadPlan& plan, bool across) {
  const fs::path e = board.dir / "e";
  const fs::path d = board.dir / "d";
  const fs::path uploadsNow = across ? fs::read_symlink(e) : e;
  const fs::path areasNow = across ? fs::read_symlink(d) : d;
  const fs::path gathered = areasNow == uploadsNow ? e : areasNow;
  const auto whole = [](const fs::path& file, const PlannedUpload& upload) {
    return fs::is_regular_file(file) && ReadFile(file) == upload.bytes;
  };
  for (const PlannedUpload* upload : plan.Waiting()) {
    const fs::path into = (across ? gathered : e) / "UPLOAD" / upload->HostName();
    const fs::path filed = areasNow / "DOWNLOAD" / upload->area / upload->HostName();
    if (whole(into, *upload)) continue;
    if (whole(filed, *upload)) {
      fs::remove(into);
      fs::rename(filed, into);
    } else {
      fs::remove(into);
      WriteFile(into, upload->bytes);
    }
  }
  for (const fs::path& volume :
       across ? std::vector<fs::path>{uploadsNow, areasNow} : std::vector<fs::path>{e}) {
    const fs::path uploads = volume / "UPLOAD";
    for (const auto& entry : fs::directory_iterator(uploads)) {
      const std::string name = entry.path().filename().string();
      const bool planned =
          std::any_of(plan.entries.begin(), plan.entries.end(),
                      [&](const PlannedUpload& upload) { return upload.HostName() == name; });
      if (!planned || (across && volume != gathered)) fs::remove(entry.path());
    }
  }
  for (const fs::path& volume :
       across ? std::vector<fs::path>{uploadsNow, areasNow} : std::vector<fs::path>{d}) {
    for (const std::string& area : plan.areas) {
      const fs::path dir = volume / "DOWNLOAD" / area;
      fs::create_directories(dir);
      for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
      if (!OldFilesBbs(area).empty()) WriteFile(dir / "FILES.BBS", OldFilesBbs(area));
    }
  }
  if (across) {
    fs::remove(e);
    fs::remove(d);
    fs::create_directory_symlink(areasNow, e);
    fs::create_directory_symlink(uploadsNow, d);
  }
  fs::remove(board.Bbs("TEMP.BAT"));
}

// Kills the FUSE drivers of the volumes when the test has made no progress for a while:
// a driver that spins on a request never answers, and every call waiting on it, the
// test's own included, would wait for ever.
class Watchdog {
 public:
  explicit Watchdog(std::vector<const Volume*> volumes)
      : volumes_(std::move(volumes)), thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Nothing hangs before this much time has passed from now.
  void Allow(std::chrono::seconds patience) {
    std::lock_guard lock(mutex_);
    deadline_ = Clock::now() + patience;
  }
  bool fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (Clock::now() >= deadline_) {
        fired_ = true;
        for (const Volume* volume : volumes_) volume->KillDriver();
        return;
      }
      wake_.wait_until(lock, deadline_);
    }
  }

  std::vector<const Volume*> volumes_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(120);
  bool stop_ = false;
  bool fired_ = false;
  std::thread thread_;
};

class KilledOnEveryVolume : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledOnEveryVolume, EachUploadStaysWholeInOnePlaceAndTheNextRunFilesItOnce) {
  const KillCase& c = GetParam();
  const std::string name = NameOf(c);
  BoardTree board;
  board.environment.erase("COMSPEC");  // korvan-command, beside korvan
  std::vector<std::unique_ptr<Volume>> volumes;
  if (c.across) {
    for (const char* at : {"m1", "m2"}) {
      fs::create_directory(board.dir / at);
      volumes.push_back(std::make_unique<Volume>(c.kind, board.dir / at));
    }
  } else {
    volumes.push_back(std::make_unique<Volume>(c.kind, board.dir.path()));
  }
  for (const auto& volume : volumes) {
    if (!volume->skipReason().empty()) GTEST_SKIP() << volume->skipReason();
    ASSERT_TRUE(volume->mounted()) << volume->failure();
  }
  fs::create_directories(board.Bbs());
  if (c.across) {
    fs::remove_all(board.dir / "e");
    fs::remove_all(board.dir / "d");
    fs::create_directory_symlink(board.dir / "m1", board.dir / "e");
    fs::create_directory_symlink(board.dir / "m2", board.dir / "d");
    for (const char* at : {"m1", "m2"}) {
      fs::create_directories(board.dir / at / "UPLOAD");
      fs::create_directories(board.dir / at / "DOWNLOAD");
    }
  } else {
    fs::create_directories(board.Upload(""));
    fs::create_directories(board.Area(""));
  }
  // A korvan-command whose korvan was killed is waited for, too. Only once the volumes
  // are mounted: a FUSE driver that leaves its starter would be waited for for ever.
  AdoptOrphans adopt;
  std::vector<const Volume*> watched;
  for (const auto& volume : volumes) watched.push_back(volume.get());
  Watchdog watchdog(watched);

  const std::uint32_t seed = FaultSeed() + static_cast<std::uint32_t>(c.kind) * 2 + c.across;
  std::mt19937 random(seed);
  const UploadPlan plan = KillPlan(random);
  Lay(board, plan);
  TreeInvariants invariants(board, plan);
  invariants.AllowCutLines();

  // One whole run: the board files as it should, and its times spread the kills.
  watchdog.Allow(std::chrono::seconds(30));
  RunResult whole;
  const RunTimes times = TimeOfAWholeRun(board, whole);
  ASSERT_FALSE(watchdog.fired()) << "a whole run hung on the " << name << " volume";
  ASSERT_EQ(whole.exitCode, 0) << OutputEnd(whole) << whole.errors;
  TreeState state = invariants.ExamineCompleteOnce();
  ASSERT_TRUE(state.broken.empty()) << Described(state);
  std::cout << "[ kills ] " << name << ": a whole run took " << times.end.count() / 1000
            << " ms, its batch from " << times.batchStart.count() / 1000 << " ms to "
            << times.batchEnd.count() / 1000 << " ms\n";
  const auto patience =
      std::chrono::seconds(20) + std::chrono::duration_cast<std::chrono::seconds>(times.end * 10);

  const long scan = times.batchStart.count();
  const long batch = (times.batchEnd - times.batchStart).count();
  std::uniform_int_distribution<int> choice(0, 9);
  std::map<std::string, int> tally;
  int brokenKills = 0;
  int made = 0;
  const KillCount kills;
  const bool soaking = Soaking();
  for (int n = 0; kills.More(n) && (soaking || !HasFailure()) && !watchdog.fired(); ++n) {
    watchdog.Allow(patience);
    std::vector<std::string> broken;
    std::string what = "a kill";
    try {
      Relay(board, plan, c.across);
      Kill kill;
      const int which = choice(random);
      kill.target = which < 4 ? Target::kBoth : which < 8 ? Target::kInterpreter : Target::kKorvan;
      const long upTo = kill.target == Target::kInterpreter ? batch * 21 / 20
                        : which % 2 == 0                    ? scan * 11 / 10
                                                            : times.end.count() * 21 / 20;
      kill.delay = Micros(std::uniform_int_distribution<long>(0, upTo)(random));
      const RunResult killed = KillOnce(board, kill, times.end * 4);
      ++made;
      state = invariants.ExamineKilled(c.across);
      const std::string landing = Landing(kill, state, c.across);
      ++tally[landing];
      what = std::string(NameOf(kill.target)) + " killed " + std::to_string(kill.delay.count()) +
             " us after " + (kill.target == Target::kInterpreter ? "its start" : "korvan's start") +
             ", " + landing + ", exit " + std::to_string(killed.exitCode);
      broken = state.broken;

      const RunResult next = RunProgram(BuiltProgram("korvan"), {}, InBbs(board));
      if (next.exitCode != 0) {
        broken.push_back("the run after the kill ended with " + std::to_string(next.exitCode) +
                         ": " + next.errors.substr(0, 600));
      }
      state = invariants.ExamineCompleteOnce();
      for (const std::string& sentence : state.broken) {
        broken.push_back("after the next run: " + sentence);
      }
      // The empty batch file of a run that found nothing to do stays, as designed.
      if (fs::exists(board.Bbs("TEMP.BAT")) && fs::file_size(board.Bbs("TEMP.BAT")) != 0) {
        broken.push_back("after the next run: a batch file with moves is left");
      }
    } catch (const std::exception& error) {
      broken.push_back(std::string("the tree could not be read or laid again: ") + error.what());
    }
    if (watchdog.fired()) {
      broken.push_back("the " + name + " volume hung: its driver answered nothing for " +
                       std::to_string(patience.count()) + " s and was killed");
    }
    EXPECT_TRUE(broken.empty()) << what << ":\n" << Described(TreeState{broken});
    brokenKills += broken.empty() ? 0 : 1;
    if (soaking) {
      std::cout << "[ kill ] " << name << " #" << n << " " << what << "; " << broken.size()
                << " broken\n";
      for (const std::string& sentence : broken) std::cout << "[ broken ] " << sentence << "\n";
    }
  }
  for (const auto& [landing, count] : tally) {
    std::cout << "[ kills ] " << name << ": " << count << " " << landing << "\n";
  }
  std::cout << "[ kills ] " << name << ": " << brokenKills << " of " << made
            << " kills broke an invariant\n";
}

INSTANTIATE_TEST_SUITE_P(Volumes, KilledOnEveryVolume, ::testing::ValuesIn(EveryCase()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace korvan::test
