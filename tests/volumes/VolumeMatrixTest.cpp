// The whole job, end to end, on every kind of file system a board lives on: ext4, xfs and
// btrfs on loop devices, tmpfs, overlayfs, and FAT, exFAT and NTFS volumes. The kernel
// these tests were made on has no vfat, exfat or ntfs3 driver, so FAT, exFAT and NTFS
// are always mounted through their FUSE drivers, which stand for the kernel's: fusefat,
// exfat-fuse on a loop device, ntfs-3g. Each kind holds a whole board (configuration,
// listing, uploads, areas), and holds the uploads with the areas on another volume, and
// the areas with the uploads on another, so that every move is also made across two
// file systems, both ways.
//
// Every board has host names in mixed case, an upload with mode 0755, a hidden upload
// marked the volume's way (user.DOSATTRIB; NTFS's own attribute), and an upload whose
// UTF-8 host name is listed in code page 437 ("CAFÉ.ZIP", listed with byte 90h), where
// the driver takes such a name. fusefat takes none, and neither fusefat nor exfat-fuse
// shows a file's attributes, so a FAT or exFAT volume can hold no hidden upload.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/move/MoveSession.h"
#include "tests/faults/FaultBoard.h"
#include "tests/support/Volume.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

// Where the volumes go: one holds the whole board, or the uploads' volume (E:) and the
// areas' volume (D:) are two, with the board's current directory on neither.
struct Placement {
  VolumeKind uploads;
  std::optional<VolumeKind> areas;
};

std::string NameOf(const Placement& placement) {
  const std::string uploads = TraitsOf(placement.uploads).name;
  if (!placement.areas) return uploads;
  return "Uploads" + uploads + "Areas" + TraitsOf(*placement.areas).name;
}

void PrintTo(const Placement& placement, std::ostream* out) {
  *out << NameOf(placement);
}

std::vector<Placement> EveryPlacement() {
  const VolumeKind kinds[] = {VolumeKind::kExt4,  VolumeKind::kXfs,     VolumeKind::kBtrfs,
                              VolumeKind::kTmpfs, VolumeKind::kOverlay, VolumeKind::kFat,
                              VolumeKind::kExfat, VolumeKind::kNtfs};
  // Each kind is paired with tmpfs, tmpfs with ext4 (which is already paired with it).
  std::vector<Placement> placements;
  for (const VolumeKind kind : kinds) {
    placements.push_back({kind, std::nullopt});
    if (kind == VolumeKind::kTmpfs) continue;
    placements.push_back({kind, VolumeKind::kTmpfs});
    placements.push_back({VolumeKind::kTmpfs, kind});
  }
  return placements;
}

// A host spelling of an 8.3 name in capitals: small letters, or only its extension in
// small letters, or as it is.
std::string MixedCase(const std::string& name, std::size_t which) {
  std::string spelled = name;
  const std::size_t from = which % 3 == 0 ? 0 : which % 3 == 1 ? name.find('.') : name.size();
  std::transform(spelled.begin() + static_cast<std::ptrdiff_t>(from), spelled.end(),
                 spelled.begin() + static_cast<std::ptrdiff_t>(from),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return spelled;
}

constexpr std::size_t kNonAsciiEntry = 2;

// A small board's plan: a few areas, some listed uploads not waiting, headings that end
// in "."; uploads large enough that a copy takes several blocks.
UploadPlan MatrixPlan(bool nonAsciiName, bool hiddenUpload) {
  PlanShape shape;
  shape.entries = 12;
  shape.areas = 3;
  shape.uploadBytes = 40 * 1024;
  shape.waitingCycle = 4;
  shape.waitingInCycle = 3;
  shape.dotLineEvery = 5;
  UploadPlan plan(shape);
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    plan.entries[i].hostName = MixedCase(plan.entries[i].name, i);
  }
  if (nonAsciiName) {
    PlannedUpload& cafe = plan.entries[kNonAsciiEntry];
    cafe.name = "CAF\x90.ZIP";          // É in code page 437
    cafe.hostName = "CAF\xC3\x89.ZIP";  // É in UTF-8
  }
  if (hiddenUpload) {
    PlannedUpload secret;
    secret.name = "SECRET.ZIP";
    secret.hostName = "Secret.Zip";
    secret.area = plan.areas[1];
    secret.description = "a hidden upload, listed but never filed";
    secret.bytes = "hidden upload\n";
    secret.waiting = false;
    secret.hidden = true;
    plan.entries.insert(plan.entries.begin() + 5, secret);
  }
  return plan;
}

// What a finished run must not leave: a batch file in the current directory, in any
// spelling, and a temporary copy of a move anywhere on the board.
std::vector<std::string> LeftOvers(const BoardTree& board) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(board.Bbs())) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (name == "TEMP.BAT") found.push_back(entry.path().string());
  }
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(board.dir.path(), error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename().string().starts_with(host::kMoveTemporaryPrefix)) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

class WholeJob : public ::testing::TestWithParam<Placement> {};

TEST_P(WholeJob, FilesEveryWaitingUploadOnceAndWhole) {
  const Placement& placement = GetParam();
  const auto start = std::chrono::steady_clock::now();
  BoardTree board;
  board.environment.erase("COMSPEC");  // korvan-command, beside korvan
  // Declared in this order, the areas' volume goes first, then the uploads' volume.
  std::optional<Volume> uploads;
  std::optional<Volume> areas;
  uploads.emplace(placement.uploads, placement.areas ? board.dir / "e" : board.dir.path());
  if (placement.areas) areas.emplace(*placement.areas, board.dir / "d");
  for (const Volume* volume : {&*uploads, areas ? &*areas : nullptr}) {
    if (volume == nullptr) continue;
    if (!volume->skipReason().empty()) {
      GTEST_SKIP() << volume->skipReason();
    }
    ASSERT_TRUE(volume->mounted()) << volume->failure();
  }
  const Volume& areasVolume = areas ? *areas : *uploads;
  fs::create_directories(board.Bbs());
  fs::create_directories(board.Upload(""));
  fs::create_directories(board.Area(""));

  const bool nonAscii =
      uploads->traits().holdsNonAsciiNames && areasVolume.traits().holdsNonAsciiNames;
  const bool hidden = uploads->traits().attributes != StoredAttributes::kNone;
  if (!nonAscii) std::cout << "[ volume ] no upload with a name outside ASCII\n";
  if (!hidden) std::cout << "[ volume ] no hidden upload: the driver shows no attributes\n";
  const UploadPlan plan = MatrixPlan(nonAscii, hidden);
  Lay(board, plan, board.Bbs("Fms.Dir"), "FMS.DIR");
  const std::string config = ReadFile(board.Bbs("KORVAN.CFG"));
  fs::remove(board.Bbs("KORVAN.CFG"));
  WriteFile(board.Bbs("Korvan.Cfg"), config);
  // Mode bits are made up on FAT, exFAT and NTFS (every file there shows them); chmod
  // may be refused there.
  ::chmod(board.Upload(plan.Waiting().front()->HostName()).c_str(), 0755);
  for (const PlannedUpload* upload : plan.Hidden()) {
    ASSERT_TRUE(uploads->MarkHidden(board.Upload(upload->HostName()))) << upload->HostName();
  }
  uploads->SealLowerLayer();
  if (areas) areas->SealLowerLayer();
  const TreeInvariants invariants(board, plan);

  const RunResult result = RunProgram(BuiltProgram("korvan"), {}, InBbs(board));

  EXPECT_EQ(result.exitCode, 0) << OutputEnd(result) << result.errors;
  const TreeState state = invariants.ExamineComplete();
  EXPECT_TRUE(state.broken.empty()) << Described(state) << OutputEnd(result);
  EXPECT_EQ(LeftOvers(board), std::vector<std::string>{});
  std::cout << "[ volume ] " << NameOf(placement) << ": " << state.filed << " filed, "
            << plan.Hidden().size() << " hidden left waiting, in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count()
            << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Volumes, WholeJob, ::testing::ValuesIn(EveryPlacement()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace korvan::test
