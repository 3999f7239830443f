// A long batch of moves across file systems into one directory of a FAT volume mounted
// through fusefat: enough files that the directory grows past its first cluster, where
// fusefat once wrote the entries a rename left over into the data of a file filed
// earlier in the batch. Every file filed keeps its bytes, and each upload is gone.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/command/CommandTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/Volume.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

TEST(FatBatch, FortyMovesIntoOneDirectoryLeaveEveryFileWhole) {
  constexpr int kFiles = 40;
  CommandTree tree;
  TempDir mount;
  const Volume fat(VolumeKind::kFat, mount.MakeDir("fat"));
  if (!fat.skipReason().empty()) GTEST_SKIP() << fat.skipReason();
  ASSERT_TRUE(fat.mounted()) << fat.failure();
  tree.PutDownloadsOn(mount / "fat");

  std::mt19937 random(19950604);
  std::vector<std::string> names;
  std::vector<std::string> contents;
  std::string batch;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back("F" + std::to_string(100 + i) + ".BIN");
    // A few KiB to a few hundred KiB of bytes of its own.
    std::string bytes(2048 + random() % (300 * 1024), '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    contents.push_back(bytes);
    tree.AddUpload(names.back(), bytes);
    batch += "MOVE E:\\UPLOAD\\" + names.back() + " D:\\DOWNLOAD\\ABC\r\n";
  }
  WriteFile(tree.Bbs("TEMP.BAT"), batch);

  const RunResult result = tree.Run({"/C", "TEMP.BAT"});

  EXPECT_EQ(result.exitCode, 0) << result.output;
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_NE(result.output.find(MoveReport(names[i], "ok")), std::string::npos) << names[i];
    EXPECT_FALSE(fs::exists(tree.Upload(names[i]))) << names[i];
    ASSERT_TRUE(fs::exists(tree.Area(names[i]))) << names[i];
    EXPECT_TRUE(ReadFile(tree.Area(names[i])) == contents[i]) << names[i] << " lost its bytes";
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(tree.Area(""))) {
    if (entry.path().filename().string().starts_with("korvan+move.")) left.push_back(entry.path());
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace korvan::test
