/*
 * Builds a numbered plan of uploads with reproducible contents, lays it on a BoardTree, and after
 * a run compares the files found there with the plan. The order matters: lay the board, construct
 * TreeInvariants so that it captures the old FILES.BBS bytes, run the program, then examine. The
 * checks build on one another, each stricter one starting from the TreeState of a looser one and
 * adding sentences to its broken list, so one examination can report several failures. Separate
 * helpers parse the failure report at the end of a run's output and compare it with the expected
 * message, step and exit status.
 */
#include "tests/faults/FaultBoard.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <regex>
#include <set>

#include "host/move/MoveSession.h"

namespace korvan::test {

namespace fs = std::filesystem;

namespace {

// The number in decimal, at least `width` digits.
std::string Digits(int number, std::size_t width) {
  // A longer number is kept whole: with width 2, 7 gives "07" but 100 gives "100", so an area
  // index above 99 makes a name of more than three characters.
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string AreaName(int index) {
  return "A" + Digits(index, 2);
}

std::string UploadName(int index) {
  return "F" + Digits(index, 4) + ".ZIP";
}

// Bytes of their own for every upload, so that a copy can be told from another.
std::string UploadBytes(int index, std::size_t size) {
  // The number comes first, so contents differ even where random bytes might agree. This holds
  // only while size leaves room for it: cut to 8 bytes, uploads 1 and 10 would both read "upload
  // 1".
  std::string bytes = "upload " + std::to_string(index) + "\n";
  // Seeded from the index alone, so the same upload has the same bytes in every run, whatever
  // FaultSeed gives.
  std::mt19937 random(static_cast<unsigned>(index) + 1);
  while (bytes.size() < size) bytes += static_cast<char>(random() & 0xFF);
  bytes.resize(size);
  return bytes;
}

bool IsTemporary(const std::string& name) {
  return name.starts_with(host::kMoveTemporaryPrefix);
}

// Keeps a missing file (nullopt) apart from an empty one (an empty string). The examinations rely
// on this to tell an upload that is gone from one that was emptied.
std::optional<std::string> ReadIfThere(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  return ReadFile(file);
}

}  // namespace

// Entries go round the areas in turn: with 8 areas, entry 9 lands in A01. Both shape.areas and
// shape.waitingCycle must be nonzero when there are entries, since each is a divisor here.
UploadPlan::UploadPlan(const PlanShape& planShape) : shape(planShape) {
  for (int a = 0; a < shape.areas; ++a) areas.push_back(AreaName(a));
  for (int i = 0; i < shape.entries; ++i) {
    PlannedUpload upload;
    upload.name = UploadName(i);
    upload.area = areas[static_cast<std::size_t>(i % shape.areas)];
    upload.description = "upload number " + std::to_string(i);
    // With a cycle of 5 and 4 waiting, the test is i % 5 >= 1, so entries 0, 5, 10 and so on are
    // listed without a file and the four after each of them wait.
    upload.waiting = i % shape.waitingCycle >= shape.waitingCycle - shape.waitingInCycle;
    // Entries that don't wait keep empty contents, so a caller that marks one of them hidden has
    // to supply its bytes too.
    if (upload.waiting) upload.bytes = UploadBytes(i, shape.uploadBytes);
    entries.push_back(std::move(upload));
  }
}

std::string UploadPlan::Listing() const {
  std::string listing;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The zero test must come first: it turns headings off and also guards the remainder. At 40,
    // headings stand before entries 0, 40, 80 and so on.
    if (shape.dotLineEvery != 0 && i % static_cast<std::size_t>(shape.dotLineEvery) == 0) {
      listing += "Uploads from " + std::to_string(i) + " on.\r\n";
    }
    const PlannedUpload& entry = entries[i];
    listing += ListingLine(entry.name, entry.description, entry.area) + "\r\n";
  }
  return listing;
}

std::string UploadPlan::Batch() const {
  std::string batch;
  for (const PlannedUpload* upload : Waiting()) batch += MoveLine(*upload) + "\r\n";
  return batch;
}

// The pointers lead into entries, in listing order, so they hold only until that vector is resized
// or the plan goes away. Batch depends on the order, as its text is compared whole.
std::vector<const PlannedUpload*> UploadPlan::Waiting() const {
  std::vector<const PlannedUpload*> waiting;
  for (const PlannedUpload& entry : entries) {
    if (entry.waiting) waiting.push_back(&entry);
  }
  return waiting;
}

std::vector<const PlannedUpload*> UploadPlan::Hidden() const {
  std::vector<const PlannedUpload*> hidden;
  for (const PlannedUpload& entry : entries) {
    if (entry.hidden) hidden.push_back(&entry);
  }
  return hidden;
}

std::string UploadPlan::FilesBbsLine(const PlannedUpload& upload, int descLength) {
  std::string name = upload.name;
  // The name field is padded to 13 and followed by one space, so the description starts at offset
  // 14. A descLength of 20 gives a line of 34 characters, and trailing blanks count, because lines
  // are compared exactly.
  name.resize(13, ' ');
  std::string description = upload.description;
  description.resize(46, ' ');
  return name + " " + description.substr(0, static_cast<std::size_t>(descLength));
}

std::string UploadPlan::MoveLine(const PlannedUpload& upload) {
  std::string name = upload.name;
  name.resize(13, ' ');
  return "MOVE E:\\UPLOAD\\" + name + "          D:\\DOWNLOAD\\" + upload.area;
}

std::string OldFilesBbs(std::string_view area) {
  // The last digit decides for the whole number: A00 and A10 get old lines, A01 and A11 get none.
  // The area name must not be empty.
  if ((area.back() - '0') % 2 != 0) return {};
  return "OLD.ZIP       an upload of an earlier day\r\n"
         "OLDER.DAT     and one of the day before\r\n";
}

void Lay(BoardTree& board, const UploadPlan& plan) {
  Lay(board, plan, board.Bbs("FMS.DIR"), "FMS.DIR");
}

void Lay(BoardTree& board, const UploadPlan& plan, const fs::path& listingFile,
         std::string_view listingName) {
  // The first configuration line must be the name under which the program finds listingFile;
  // nothing here checks that the two agree.
  board.WriteConfig(std::string(listingName) + "\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  for (const std::string& area : plan.areas) board.AddArea(area, OldFilesBbs(area));
  for (const PlannedUpload* upload : plan.Waiting()) {
    board.AddUpload(upload->HostName(), upload->bytes);
  }
  // Hidden uploads are laid in addition to the waiting ones, so an entry should not be both: it
  // would be added twice.
  for (const PlannedUpload* upload : plan.Hidden()) {
    board.AddUpload(upload->HostName(), upload->bytes);
  }
  WriteFile(listingFile, plan.Listing());
}

std::chrono::microseconds TimeOfARecordedRun(const UploadPlan& plan) {
  BoardTree board;
  Lay(board, plan);
  // The clock starts after the board is laid, so only the run itself is measured. The check of the
  // batch that follows is not fatal, and the time is returned even if it fails.
  const auto start = std::chrono::steady_clock::now();
  RunProgram(BuiltProgram("korvan"), {}, InBbs(board));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(board.BatchSeen(), plan.Batch());
  return std::chrono::duration_cast<std::chrono::microseconds>(took);
}

RunOptions InBbs(const BoardTree& board) {
  RunOptions options;
  options.workingDirectory = board.Bbs();
  options.environment = board.environment;
  return options;
}

std::uint32_t FaultSeed() {
  const char* chosen = std::getenv("KORVAN_FAULT_SEED");
  // A value that is set but isn't a number gives seed 0, not the default, because strtoul returns
  // 0 when it can convert nothing.
  const std::uint32_t seed =
      chosen != nullptr ? static_cast<std::uint32_t>(std::strtoul(chosen, nullptr, 10)) : 19950604;
  std::cout << "[ seed ] " << seed << " (KORVAN_FAULT_SEED)\n";
  return seed;
}

// Construct this after Lay and before the run, or the run's own lines would be taken as old bytes.
// Board and plan are held by reference and must outlive this object.
TreeInvariants::TreeInvariants(const BoardTree& board, const UploadPlan& plan, int descLength)
    : board_(board), plan_(plan), descLength_(descLength) {
  for (const std::string& area : plan.areas) {
    oldFilesBbs_[area] = ReadIfThere(board.Area(area) / "FILES.BBS");
  }
}

// Looks for each waiting upload in both places where it may stand, then sweeps the directories for
// names the plan doesn't account for. An upload in both places counts under waiting and
// inBothPlaces but not under filed, so waiting plus filed counts each upload found once: 5 only
// waiting, 4 only filed and 1 in both give 6 and 4.
TreeState TreeInvariants::Examine(bool killedMidMove) const {
  TreeState state;
  std::set<std::string> planned;
  for (const PlannedUpload* upload : plan_.Waiting()) {
    planned.insert(upload->HostName());
    const std::optional<std::string> waiting = ReadIfThere(board_.Upload(upload->HostName()));
    const std::optional<std::string> filed =
        ReadIfThere(board_.Area(upload->area) / upload->HostName());
    if (waiting && *waiting != upload->bytes) {
      state.broken.push_back(upload->HostName() + " changed in the upload directory");
    }
    // killedMidMove is deliberately not consulted here: an incomplete copy under the final name is
    // broken even after a kill, as only a temporary name may hold one.
    if (filed && *filed != upload->bytes) {
      state.broken.push_back(upload->HostName() + " stands in " + upload->area +
                             " as a partial or changed copy of " + std::to_string(filed->size()) +
                             " bytes");
    }
    if (waiting && filed) {
      ++state.inBothPlaces;
      if (!killedMidMove) {
        state.broken.push_back(upload->HostName() + " stands both in the upload directory and in " +
                               upload->area);
      }
    }
    if (!waiting && !filed) {
      state.broken.push_back(upload->HostName() + " is neither waiting nor in " + upload->area +
                             WhereIs(*upload));
    }
    if (waiting) ++state.waiting;
    if (filed && !waiting) ++state.filed;
  }
  for (const PlannedUpload* upload : plan_.Hidden()) {
    planned.insert(upload->HostName());
    // A missing file gives nullopt, which is unequal to any string, so this one comparison catches
    // both a lost and a changed upload.
    if (ReadIfThere(board_.Upload(upload->HostName())) != upload->bytes) {
      state.broken.push_back("the hidden upload " + upload->HostName() +
                             " is not whole in the upload directory" + WhereIs(*upload));
    }
  }
  for (const auto& entry : fs::directory_iterator(board_.Upload(""))) {
    const std::string name = entry.path().filename().string();
    if (!planned.contains(name)) state.broken.push_back("the upload directory holds " + name);
  }
  for (const std::string& area : plan_.areas) ExamineArea(area, killedMidMove, state);
  for (const auto& entry : fs::directory_iterator(board_.Area(""))) {
    const std::string name = entry.path().filename().string();
    if (std::find(plan_.areas.begin(), plan_.areas.end(), name) == plan_.areas.end()) {
      state.broken.push_back("the download directory holds " + name);
    }
  }
  return state;
}

void TreeInvariants::ExamineArea(const std::string& area, bool killedMidMove,
                                 TreeState& state) const {
  for (const auto& entry : fs::directory_iterator(board_.Area(area))) {
    const std::string name = entry.path().filename().string();
    if (name == "FILES.BBS") continue;
    // The area must match as well as the name, so an upload filed in the wrong area is reported as
    // a stray.
    const auto planned =
        std::find_if(plan_.entries.begin(), plan_.entries.end(), [&](const PlannedUpload& upload) {
          return upload.waiting && upload.area == area && upload.HostName() == name;
        });
    if (planned != plan_.entries.end()) continue;  // judged with its upload
    if (!IsTemporary(name)) {
      state.broken.push_back(area + " holds " + name);
      continue;
    }
    // Counted before it is judged, so that ExamineKilled can limit the number of temporaries that
    // a kill excuses.
    ++state.temporaries;
    if (!killedMidMove) {
      state.broken.push_back(area + " holds the temporary copy " + name);
      continue;
    }
    // A copy cut short holds the first bytes of an upload of this area, which the checks
    // of the uploads find whole in one place.
    const std::string copy = ReadFile(entry.path());
    const bool ofAnUpload =
        std::any_of(plan_.entries.begin(), plan_.entries.end(), [&](const PlannedUpload& upload) {
          // An empty copy is the beginning of every upload and passes, which covers a kill before
          // the first byte was written.
          return upload.waiting && upload.area == area && upload.bytes.starts_with(copy);
        });
    if (!ofAnUpload) {
      state.broken.push_back(area + " holds the temporary copy " + name + " of no upload");
    }
  }
  ExamineFilesBbs(area, state);
}

// Splits the file into the old bytes, which must still be its beginning, and the added part, which
// is checked line by line against the lines allowed for this area. Order and repetition are not
// judged here; NamesListed serves the checks that count names.
void TreeInvariants::ExamineFilesBbs(const std::string& area, TreeState& state) const {
  const std::optional<std::string>& before = oldFilesBbs_.at(area);
  const std::optional<std::string> now = ReadIfThere(board_.Area(area) / "FILES.BBS");
  // An area that had no FILES.BBS may still have none, since an interrupted run need not have
  // reached it.
  if (!now) {
    if (before) state.broken.push_back("the FILES.BBS of " + area + " is gone");
    return;
  }
  const std::string old = before.value_or("");
  if (!now->starts_with(old)) {
    state.broken.push_back("the FILES.BBS of " + area + " lost its old bytes");
    return;
  }
  std::set<std::string> allowed;
  for (const PlannedUpload* upload : plan_.Waiting()) {
    if (upload->area == area) allowed.insert(UploadPlan::FilesBbsLine(*upload, descLength_));
  }
  // The first bytes of a line the scan writes, cut short by a kill.
  const auto cut = [&](std::string_view piece) {
    // Every string starts with the empty one, so without the test for an empty piece a blank line
    // would pass as a cut line.
    return allowCutLines_ && !piece.empty() &&
           std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& line) { return line.starts_with(piece); });
  };
  std::string_view added = std::string_view(*now).substr(old.size());
  // Old bytes that end inside a line get that line ended before the first new one.
  if (!old.empty() && old.back() != '\n' && old.back() != '\r' && added.starts_with("\r\n")) {
    added.remove_prefix(2);
  }
  while (!added.empty()) {
    const std::size_t end = added.find("\r\n");
    if (end == std::string_view::npos) {
      if (cut(added)) return;
      state.broken.push_back("the FILES.BBS of " + area + " ends in a torn line \"" +
                             std::string(added) + "\"");
      return;
    }
    const std::string line(added.substr(0, end));
    ++state.appendedLines;
    // A cut line can also stand before others, when a later run ended it with CR LF and went on,
    // so complete lines get the same allowance as the last piece.
    if (!allowed.contains(line) && !cut(line)) {
      state.broken.push_back("the FILES.BBS of " + area + " holds the line \"" + line + "\"");
    }
    added.remove_prefix(end + 2);
  }
}

TreeState TreeInvariants::ExamineFiled(bool killedMidMove) const {
  TreeState state = Examine(killedMidMove);
  for (const PlannedUpload* upload : plan_.Waiting()) {
    const bool inBoth = fs::exists(board_.Area(upload->area) / upload->HostName());
    // Examine accepts an upload that still waits, so that is reported here. After a kill, one that
    // is also in its area is excused, as only the removal of the original was left to do.
    if (fs::exists(board_.Upload(upload->HostName())) && !(killedMidMove && inBoth)) {
      state.broken.push_back(upload->HostName() + " still waits after a complete run");
    }
  }
  return state;
}

// Each upload's full line must be there, blanks included, so a line cut short doesn't count as
// naming it. Text after the last CR LF is ignored here, because Examine has already judged it.
TreeState TreeInvariants::ExamineComplete() const {
  TreeState state = ExamineFiled();
  std::map<std::string, std::set<std::string>> lines;  // by area
  for (const std::string& area : plan_.areas) {
    const std::string bytes = ReadIfThere(board_.Area(area) / "FILES.BBS").value_or("");
    std::string_view filesBbs = bytes;
    for (std::size_t end; (end = filesBbs.find("\r\n")) != std::string_view::npos;
         filesBbs.remove_prefix(end + 2)) {
      lines[area].emplace(filesBbs.substr(0, end));
    }
  }
  for (const PlannedUpload* upload : plan_.Waiting()) {
    if (!lines[upload->area].contains(UploadPlan::FilesBbsLine(*upload, descLength_))) {
      state.broken.push_back("the FILES.BBS of " + upload->area + " does not name " + upload->name);
    }
  }
  return state;
}

TreeState TreeInvariants::ExamineKilled(bool acrossFileSystems) const {
  TreeState state = Examine(true);
  if (state.temporaries > 1) {
    state.broken.push_back(std::to_string(state.temporaries) +
                           " temporary copies, where one move at a time makes one");
  }
  int inBoth = 0;
  for (const PlannedUpload* upload : plan_.Waiting()) {
    const fs::path waiting = board_.Upload(upload->HostName());
    const fs::path filed = board_.Area(upload->area) / upload->HostName();
    std::error_code error;
    if (!fs::exists(waiting, error) || !fs::exists(filed, error)) continue;
    ++inBoth;
    // On one file system a move may leave two names for one file, but not two separate files;
    // equivalent tells these apart where comparing contents could not.
    if (!acrossFileSystems && !fs::equivalent(waiting, filed, error)) {
      state.broken.push_back(upload->HostName() + " stands as two files, waiting and in " +
                             upload->area + ", on one file system");
    }
  }
  if (inBoth > 1) {
    state.broken.push_back(std::to_string(inBoth) +
                           " uploads both waiting and filed, where one move at a time leaves one");
  }
  for (const std::string& area : plan_.areas) {
    for (const auto& entry : fs::directory_iterator(board_.Area(area))) {
      const std::string name = entry.path().filename().string();
      if (!IsTemporary(name)) continue;
      const std::string copy = ReadFile(entry.path());
      // Or, where the copy is put in place by a hard link, a second link of the upload's
      // new name, before the temporary name is removed.
      const bool ofAWaitingUpload =
          std::any_of(plan_.entries.begin(), plan_.entries.end(), [&](const PlannedUpload& upload) {
            std::error_code error;
            const fs::path filed = board_.Area(area) / upload.HostName();
            return upload.waiting && upload.area == area && upload.bytes.starts_with(copy) &&
                   fs::exists(board_.Upload(upload.HostName()), error) &&
                   (!fs::exists(filed, error) || fs::equivalent(filed, entry.path(), error));
          });
      if (!ofAWaitingUpload) {
        state.broken.push_back(area + " holds the temporary copy " + name +
                               " of no upload that still waits unfiled");
      }
    }
    // Old lines are counted too, so an upload already named in the old FILES.BBS would be reported
    // when the run adds it again.
    for (const auto& [name, count] : NamesListed(area)) {
      if (count > 1) {
        state.broken.push_back("the FILES.BBS of " + area + " names " + name + " " +
                               std::to_string(count) + " times");
      }
    }
  }
  return state;
}

TreeState TreeInvariants::ExamineCompleteOnce() const {
  TreeState state = ExamineComplete();
  for (const std::string& area : plan_.areas) {
    const std::map<std::string, int> listed = NamesListed(area);
    for (const PlannedUpload* upload : plan_.Waiting()) {
      if (upload->area != area) continue;
      const auto found = listed.find(upload->name);
      // A name that isn't listed at all is passed over, since ExamineComplete has already reported
      // the missing line.
      if (found != listed.end() && found->second != 1) {
        state.broken.push_back("the FILES.BBS of " + area + " names " + upload->name + " " +
                               std::to_string(found->second) + " times");
      }
    }
  }
  return state;
}

std::map<std::string, int> TreeInvariants::NamesListed(const std::string& area) const {
  std::map<std::string, int> listed;
  const std::string bytes = ReadIfThere(board_.Area(area) / "FILES.BBS").value_or("");
  std::string_view filesBbs = bytes;
  for (std::size_t end; (end = filesBbs.find("\r\n")) != std::string_view::npos;
       filesBbs.remove_prefix(end + 2)) {
    const std::string_view line = filesBbs.substr(0, end);
    // The name ends at the first space, or at the line's end if there is none. A line cut inside
    // its name is therefore counted under the shorter text, such as "F00", and not under the
    // upload.
    ++listed[std::string(line.substr(0, line.find(' ')))];
  }
  return listed;
}

// Searches by content, not by name, so an upload that was renamed or put in the wrong directory is
// still found. Sizes are compared first, which spares reading files that cannot match.
std::string TreeInvariants::WhereIs(const PlannedUpload& upload) const {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(board_.dir.path(), error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && it->file_size(error) == upload.bytes.size() &&
        ReadFile(it->path()) == upload.bytes) {
      return " (it is at " + fs::relative(it->path(), board_.dir.path()).string() + ")";
    }
  }
  return " (it is nowhere)";
}

std::string Described(const TreeState& state) {
  std::string text;
  for (const std::string& sentence : state.broken) text += sentence + "\n";
  return text;
}

std::string OutputEnd(const RunResult& result) {
  constexpr std::size_t kShown = 200;
  const std::size_t size = result.output.size();
  // Taking the smaller of the two keeps the unsigned subtraction from wrapping: 50 bytes of output
  // start at 0, 500 bytes at 300.
  return result.output.substr(size - std::min(size, kShown));
}

std::optional<ReportSeen> ReportOf(const RunResult& result) {
  static const std::regex kReport(
      "\r\n([^\r\n]*) in line (No line number in |([0-9]+) of )module KORVAN   at address "
      "[0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  std::smatch match;
  if (!std::regex_search(result.output, match, kReport)) return std::nullopt;
  ReportSeen seen;
  seen.message = match[1];
  if (match[3].matched) seen.step = std::stoi(match[3]);
  return seen;
}

::testing::AssertionResult EndedWithReport(const RunResult& result, int number,
                                           std::string_view message, std::optional<int> step) {
  const std::optional<ReportSeen> seen = ReportOf(result);
  // ReportOf sees only the report that ends the output, so the address phrases are counted through
  // the whole text to catch an earlier one.
  std::size_t reports = 0;
  for (std::size_t at = 0; (at = result.output.find(" at address ", at)) != std::string::npos;
       ++at) {
    ++reports;
  }
  // seen is tested first because the later terms dereference it. The steps are compared as
  // optionals, so an expected nullopt matches only a report without a line number.
  if (!seen || reports != 1 || result.exitCode != number || seen->message != message ||
      seen->step != step) {
    return ::testing::AssertionFailure()
           << "exit status " << result.exitCode << ", " << reports << " reports, output ending \""
           << OutputEnd(result) << "\"";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace korvan::test
