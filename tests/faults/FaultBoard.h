#pragma once
// Boards for fault runs: many listed uploads over several areas laid on a BoardTree,
// and the invariants that every run must leave behind, whether it ended normally,
// ended with a failure report, or was killed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/mover/BoardTree.h"

namespace korvan::test {

// One listing entry and the upload it names.
struct PlannedUpload {
  std::string name;         // 8.3 in capitals, as listed (bytes of code page 437)
  std::string area;         // three characters
  std::string description;  // as listed, at most 46 characters
  std::string bytes;        // the upload's contents
  bool waiting = true;      // false: listed, but not in the upload directory
  std::string hostName{};   // its spelling in the upload directory, when not its name
  bool hidden = false;      // in the upload directory, but hidden: never filed

  const std::string& HostName() const { return hostName.empty() ? name : hostName; }
};

struct PlanShape {
  int entries = 1000;
  int areas = 8;
  std::size_t uploadBytes = 24;  // each upload's size (distinct bytes per upload)
  int waitingCycle = 5;          // of every `waitingCycle` entries, the last
  int waitingInCycle = 4;        // `waitingInCycle` are waiting, the others are not
  int dotLineEvery = 40;         // a heading line ending in "." before every n-th entry
};

class UploadPlan {
 public:
  explicit UploadPlan(const PlanShape& shape);

  // The listing file's bytes: one line per entry, lines ended by CR LF.
  std::string Listing() const;
  // The batch file korvan writes for the waiting uploads.
  std::string Batch() const;
  std::vector<const PlannedUpload*> Waiting() const;
  std::vector<const PlannedUpload*> Hidden() const;

  // Without CR LF; for a description length of at most 46.
  static std::string FilesBbsLine(const PlannedUpload& upload, int descLength = 46);
  static std::string MoveLine(const PlannedUpload& upload);  // without CR LF

  PlanShape shape;
  std::vector<std::string> areas;
  std::vector<PlannedUpload> entries;
};

// What stands in an area's FILES.BBS before the run: areas with an even index have one
// (old lines of earlier uploads), the others have none yet.
std::string OldFilesBbs(std::string_view area);

// Lays the plan on the board: the areas and their old FILES.BBS, the waiting and the
// hidden uploads (which the caller then marks hidden), the usual configuration and the
// listing (bbs/FMS.DIR unless listingFile is given, a host path; the configuration then
// names it as listingName).
void Lay(BoardTree& board, const UploadPlan& plan);
void Lay(BoardTree& board, const UploadPlan& plan, const std::filesystem::path& listingFile,
         std::string_view listingName);

// How long a whole run of korvan takes on a fresh board of the plan, with the board's
// interpreter, which only records the batch file: about the time its scan takes.
std::chrono::microseconds TimeOfARecordedRun(const UploadPlan& plan);

// Options that run a program in the board's current directory with its environment.
RunOptions InBbs(const BoardTree& board);

// The seed of random moments and bytes: KORVAN_FAULT_SEED when set, so that a run that
// found something can be repeated. Printed.
std::uint32_t FaultSeed();

// What the tree holds after a run, against the invariants.
struct TreeState {
  std::vector<std::string> broken;  // one sentence per invariant found broken
  int waiting = 0;                  // uploads still in the upload directory
  int filed = 0;                    // uploads in their areas
  int temporaries = 0;              // temporary copies of a move across file systems
  int inBothPlaces = 0;             // whole uploads in the upload directory and their area
  int appendedLines = 0;            // lines added to the FILES.BBS files
};

class TreeInvariants {
 public:
  // Takes the tree as it is before a run, which cuts descriptions to descLength.
  TreeInvariants(const BoardTree& board, const UploadPlan& plan, int descLength = 46);

  // Every waiting upload stands exactly once, whole, in the upload directory or in its
  // area, and nowhere else; a hidden upload stays whole in the upload directory; the
  // upload directory and the areas hold nothing else; every
  // FILES.BBS holds its old bytes, then complete lines ended by CR LF, each one the scan
  // writes for an upload of that area.
  // A move across file systems that was killed may leave two things more, which are
  // counted, not taken as broken, when killedMidMove is set: a temporary copy (never
  // under a final name) holding the first bytes of an upload of its area, and an upload
  // whole in both places (killed after the rename into the area, before the removal of
  // the upload).
  TreeState Examine(bool killedMidMove = false) const;
  // Examine, and after a batch run that went through: every upload is filed.
  TreeState ExamineFiled(bool killedMidMove = false) const;
  // ExamineFiled, and after a whole run: every area's FILES.BBS names each of its uploads.
  TreeState ExamineComplete() const;

  // After a kill: Examine(true), and what a kill may leave besides is bounded. At most one
  // temporary copy, and the upload it was being made of still waits whole and is not
  // filed (or is filed as a second link of the temporary, which a hard link put in place); at most
  // one upload stands both waiting and filed, and only where the move copied across file systems
  // (acrossFileSystems) or as two links of one file; each FILES.BBS names each upload at most once.
  TreeState ExamineKilled(bool acrossFileSystems) const;
  // A SIGKILL can cut a FILES.BBS line short as it is written (the kernel stops a write
  // at a page's end when the signal comes): from now on a last line that is the first
  // bytes of one the scan writes is counted, not broken, and so is such a line that a
  // later run closed by starting its own line anew.
  void AllowCutLines() { allowCutLines_ = true; }
  // ExamineComplete, and each FILES.BBS names each of its uploads exactly once.
  TreeState ExamineCompleteOnce() const;

 private:
  void ExamineArea(const std::string& area, bool killedMidMove, TreeState& state) const;
  void ExamineFilesBbs(const std::string& area, TreeState& state) const;
  std::string WhereIs(const PlannedUpload& upload) const;
  // How many lines of the area's FILES.BBS have each name in their name field.
  std::map<std::string, int> NamesListed(const std::string& area) const;

  const BoardTree& board_;
  const UploadPlan& plan_;
  int descLength_;
  std::map<std::string, std::optional<std::string>> oldFilesBbs_;  // by area
  bool allowCutLines_ = false;
};

// The last bytes of the run's output, for a failure message.
std::string OutputEnd(const RunResult& result);

// The broken invariants one a line, for a failure message.
std::string Described(const TreeState& state);

// The run ended with exactly one failure report, the designed one, and the failure
// number as its exit status. No step: a failure inside a text operation, reported with
// "No line number in".
::testing::AssertionResult EndedWithReport(const RunResult& result, int number,
                                           std::string_view message, std::optional<int> step);

// The message and the step of the failure report that ends the output, if one does.
struct ReportSeen {
  std::string message;
  std::optional<int> step;
};
std::optional<ReportSeen> ReportOf(const RunResult& result);

inline const std::string kNothingToDo = "Nothing to do!  Hey Cool, I'm outta here!\r\n";

}  // namespace korvan::test
