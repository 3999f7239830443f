// The moves of korvan's batch lines side by side, on every kind of file system a board
// lives on, and from one to another: the same reports, exit status and tree as one line
// at a time, failures among the lines included. Where a file system lacks
// RENAME_NOREPLACE (the FUSE drivers), every move runs alone, as before.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/command/CommandTree.h"
#include "tests/command/SideBySide.h"
#include "tests/support/TempDir.h"
#include "tests/support/Volume.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

struct Placement {
  VolumeKind uploads;
  std::optional<VolumeKind> areas;  // on a volume of their own
};

std::string NameOf(const Placement& placement) {
  const std::string uploads = TraitsOf(placement.uploads).name;
  if (!placement.areas) return uploads;
  return "Uploads" + uploads + "Areas" + TraitsOf(*placement.areas).name;
}

class SideBySideVolume : public ::testing::TestWithParam<Placement> {};

TEST_P(SideBySideVolume, ReportsAndLeavesWhatOneLineAtATimeDoes) {
  const Placement& placement = GetParam();
  TempDir mounts;
  std::vector<std::unique_ptr<Volume>> volumes;
  volumes.push_back(std::make_unique<Volume>(placement.uploads, mounts.MakeDir("uploads")));
  if (placement.areas) {
    volumes.push_back(std::make_unique<Volume>(*placement.areas, mounts.MakeDir("areas")));
  }
  for (const auto& volume : volumes) {
    if (!volume->skipReason().empty()) GTEST_SKIP() << volume->skipReason();
    ASSERT_TRUE(volume->mounted()) << volume->failure();
  }
  // Both runs' drives on the same volumes, side by side.
  CommandTree alone;
  CommandTree beside;
  alone.PutUploadsOn(mounts.MakeDir("uploads/alone"));
  alone.PutDownloadsOn(placement.areas ? mounts.MakeDir("areas/alone") : alone.uploads);
  beside.PutUploadsOn(mounts.MakeDir("uploads/beside"));
  beside.PutDownloadsOn(placement.areas ? mounts.MakeDir("areas/beside") : beside.uploads);
  // Where no move is one rename (the FUSE drivers), every line runs alone: no plain
  // moves in front are needed to reach the threads.
  const bool fuse = placement.uploads == VolumeKind::kFat ||
                    placement.uploads == VolumeKind::kExfat ||
                    placement.uploads == VolumeKind::kNtfs;
  const std::size_t lead = fuse ? 0 : command::ParallelMoves::kMovesBeforeThreads;
  const MixedBatch first(alone, 90, 12, lead);
  const MixedBatch second(beside, 90, 12, lead);

  const BatchOutcome expected = RunBatch(alone, "1");
  const BatchOutcome got = RunBatch(beside, "");

  EXPECT_EQ(got.result.output, expected.result.output);
  EXPECT_EQ(got.result.exitCode, expected.result.exitCode);
  EXPECT_EQ(expected.result.exitCode, 1);
  EXPECT_NE(expected.result.output.find(
                "E:\\UPLOAD\\U007.ZIP => D:\\DOWNLOAD\\A07\\U007.ZIP [Sharing violation]\r\n"),
            std::string::npos);
  EXPECT_NE(
      expected.result.output.find("E:\\UPLOAD\\U089.ZIP => D:\\DOWNLOAD\\A05\\U089.ZIP [ok]\r\n"),
      std::string::npos);
  EXPECT_EQ(got.files, expected.files);
}

std::vector<Placement> Placements() {
  std::vector<Placement> placements;
  for (const VolumeKind kind :
       {VolumeKind::kTmpfs, VolumeKind::kExt4, VolumeKind::kXfs, VolumeKind::kBtrfs,
        VolumeKind::kFat, VolumeKind::kExfat, VolumeKind::kNtfs}) {
    placements.push_back({kind, std::nullopt});
  }
  placements.push_back({VolumeKind::kTmpfs, VolumeKind::kExt4});
  return placements;
}

INSTANTIATE_TEST_SUITE_P(Volumes, SideBySideVolume, ::testing::ValuesIn(Placements()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace korvan::test
