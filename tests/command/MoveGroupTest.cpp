// The rules that take MOVE lines into one group to be made side by side: a line joins
// only where its outcome cannot depend on another line of the group.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/MoveGroup.h"

namespace korvan::test {
namespace {

using command::GroupKeys;
using command::Identity;
using command::MoveGroup;

// One move of a file into a directory, by the identities and names its resolution gave.
struct Line {
  // Each Identity is a device and an inode together: {2, 100} is another file than {1, 100}, so
  // equal inodes alone never make two lines clash.
  Identity file;
  Identity from;
  Identity to;
  // The host's own path. source and destination below are the DOS spellings, where drive letters
  // stand in for directories such as /e.
  std::string fromPath;
  std::string source;
  std::string destination;
  // The name in DOS form. In the cases on capitals it stays A.ZIP while fromName and toName carry
  // a.zip, so a clash must be found whichever spelling shows it.
  std::string dosName;
  std::string fromName;
  std::string toName;
};

// Five strings in a row go into one braced list, so their order here matters: two of them swapped
// would still compile and the cases would test something else.
GroupKeys KeysOf(const Line& line) {
  return command::KeysOfMove(
      line.file, line.from, line.to, line.fromPath,
      {line.source, line.destination, line.dosName, line.fromName, line.toName});
}

// Device 1: the upload directory (10), a second upload directory (11), areas GAM (20) and
// UTIL (21). Files by inode from 100.
constexpr Identity kUpload{1, 10};
constexpr Identity kOtherUpload{1, 11};
constexpr Identity kGam{1, 20};
constexpr Identity kUtil{1, 21};

// The line already in the group in each case below: file 100 out of directory 10 into directory
// 20. The cases are built against these values, so a change here can alter what they prove.
const Line kFirst{
    {1, 100}, kUpload, kGam,   "/e/UPLOAD/A.ZIP", "E:\\UPLOAD\\A.ZIP", "D:\\DOWNLOAD\\GAM",
    "A.ZIP",  "A.ZIP", "A.ZIP"};

TEST(MoveGroup, ALineJoinsOnlyWhereNoOtherLineOfTheGroupCanChangeItsOutcome) {
  struct Case {
    std::string what;
    Line line;
    bool joins;
    // Lines into one directory share a lane and keep their order, so a second line into GAM gets 0
    // and one into UTIL gets 1. Refused lines carry an unused 0.
    std::size_t lane;  // when it joins
  };
  // Refused lines use file 101 unless the file itself is the clash, so the identity cannot be the
  // cause. Names on paths count wherever they stand: moving E:\OTHER\DOWNLOAD is refused because
  // the first line's destination, D:\DOWNLOAD\GAM, has a part called DOWNLOAD, though that is
  // another directory.
  const std::vector<Case> cases = {
      {"another file into another area",
       {{1, 101},
        kUpload,
        kUtil,
        "/e/UPLOAD/B.ZIP",
        "E:\\UPLOAD\\B.ZIP",
        "D:\\DOWNLOAD\\UTIL",
        "B.ZIP",
        "B.ZIP",
        "B.ZIP"},
       true,
       1},
      {"another file into the same area, after the first",
       {{1, 101},
        kUpload,
        kGam,
        "/e/UPLOAD/B.ZIP",
        "E:\\UPLOAD\\B.ZIP",
        "D:\\DOWNLOAD\\GAM",
        "B.ZIP",
        "B.ZIP",
        "B.ZIP"},
       true,
       0},
      {"the same name from and into other directories",
       {{1, 101},
        kOtherUpload,
        kUtil,
        "/e/OTHER/A.ZIP",
        "E:\\OTHER\\A.ZIP",
        "D:\\DOWNLOAD\\UTIL",
        "A.ZIP",
        "A.ZIP",
        "A.ZIP"},
       true,
       1},
      {"the same directories' numbers on another device",
       {{2, 100},
        {2, 10},
        {2, 20},
        "/f/UPLOAD/A.ZIP",
        "F:\\UPLOAD\\A.ZIP",
        "G:\\DOWNLOAD\\GAM",
        "A.ZIP",
        "A.ZIP",
        "A.ZIP"},
       true,
       1},
      {"the same file again, by another path",
       {{1, 100},
        kOtherUpload,
        kUtil,
        "/e/OTHER/C.ZIP",
        "E:\\OTHER\\C.ZIP",
        "D:\\DOWNLOAD\\UTIL",
        "C.ZIP",
        "C.ZIP",
        "C.ZIP"},
       false,
       0},
      {"the same source path again",
       {{1, 101},
        kUpload,
        kUtil,
        "/e/UPLOAD/A.ZIP",
        "E:\\UPLOAD\\A.ZIP",
        "D:\\DOWNLOAD\\UTIL",
        "A.ZIP",
        "A.ZIP",
        "A.ZIP"},
       false,
       0},
      {"the source's name in other capitals, another file",
       {{1, 101},
        kUpload,
        kUtil,
        "/e/UPLOAD/a.zip",
        "E:\\UPLOAD\\A.ZIP",
        "D:\\DOWNLOAD\\UTIL",
        "A.ZIP",
        "a.zip",
        "a.zip"},
       false,
       0},
      {"the same DOS name into the same area from elsewhere",
       {{1, 101},
        kOtherUpload,
        kGam,
        "/e/OTHER/A.ZIP",
        "E:\\OTHER\\A.ZIP",
        "D:\\DOWNLOAD\\GAM",
        "A.ZIP",
        "A.ZIP",
        "A.ZIP"},
       false,
       0},
      {"a name the first gives its area, in another spelling",
       {{1, 101},
        kOtherUpload,
        kGam,
        "/e/OTHER/a.zip",
        "E:\\OTHER\\A.ZIP",
        "D:\\DOWNLOAD\\GAM",
        "A.ZIP",
        "a.zip",
        "a.zip"},
       false,
       0},
      {"out of a directory the group moves into",
       {{1, 101},
        kGam,
        kUtil,
        "/d/DOWNLOAD/GAM/B.ZIP",
        "D:\\DOWNLOAD\\GAM\\B.ZIP",
        "D:\\DOWNLOAD\\UTIL",
        "B.ZIP",
        "B.ZIP",
        "B.ZIP"},
       false,
       0},
      {"into a directory the group moves out of",
       {{1, 101},
        kOtherUpload,
        kUpload,
        "/e/OTHER/B.ZIP",
        "E:\\OTHER\\B.ZIP",
        "E:\\UPLOAD",
        "B.ZIP",
        "B.ZIP",
        "B.ZIP"},
       false,
       0},
      {"a moved name that is a directory on the group's paths",
       {{1, 101},
        kOtherUpload,
        kUtil,
        "/e/OTHER/DOWNLOAD",
        "E:\\OTHER\\DOWNLOAD",
        "D:\\DOWNLOAD\\UTIL",
        "DOWNLOAD",
        "DOWNLOAD",
        "DOWNLOAD"},
       false,
       0},
      {"a path through a directory of a name the group moves",
       {{1, 101},
        kOtherUpload,
        kUtil,
        "/e/OTHER/A.ZIP/B.ZIP",
        "E:\\OTHER\\A.ZIP\\B.ZIP",
        "D:\\DOWNLOAD\\UTIL",
        "B.ZIP",
        "B.ZIP",
        "B.ZIP"},
       false,
       0},
      {"a path through such a directory in other capitals",
       {{1, 101},
        kOtherUpload,
        kUtil,
        "/e/OTHER/B.ZIP",
        "E:\\OTHER\\B.ZIP",
        "D:\\a.zip\\UTIL",
        "B.ZIP",
        "B.ZIP",
        "B.ZIP"},
       false,
       0},
  };
  for (const Case& c : cases) {
    MoveGroup group;
    // An empty group must accept the line. ASSERT ends the test here, since the later checks mean
    // nothing without this line in the group.
    ASSERT_TRUE(group.Joins(KeysOf(kFirst)));
    EXPECT_EQ(group.Add(KeysOf(kFirst)), 0u);
    // Joins is asked before Add, and a refused line is never added.
    EXPECT_EQ(group.Joins(KeysOf(c.line)), c.joins) << c.what;
    if (c.joins) {
      EXPECT_EQ(group.Add(KeysOf(c.line)), c.lane) << c.what;
    }
    // Once cleared, the group takes either line as its first.
    group.Clear();
    // A line that joined above would now clash with its own file and source path if Clear left any
    // keys behind.
    EXPECT_TRUE(group.Joins(KeysOf(c.line))) << c.what;
  }
}

TEST(MoveGroup, AFullGroupTakesNoMoreLines) {
  MoveGroup group;
  Line line = kFirst;
  // The bound is inclusive on purpose: the last round offers one line more than the group may
  // hold.
  for (std::uint64_t n = 0; n <= MoveGroup::kMostLines; ++n) {
    // File, target directory, paths and names all change with n, so only the count can be the
    // reason for a refusal. The source directory stays the same, which lines may share.
    line.file = {1, 1000 + n};
    line.to = {1, 5000 + n};
    line.fromPath = "/e/UPLOAD/F" + std::to_string(n);
    line.source = "E:\\UPLOAD\\F" + std::to_string(n);
    line.dosName = line.fromName = line.toName = "F" + std::to_string(n);
    const bool joins = group.Joins(KeysOf(line));
    // True for n from 0 to kMostLines - 1, false at kMostLines itself.
    ASSERT_EQ(joins, n < MoveGroup::kMostLines) << n;
    if (joins) group.Add(KeysOf(line));
  }
  // The refused line must not have been counted.
  EXPECT_EQ(group.lines(), MoveGroup::kMostLines);
}

// The group's sets of keys: every key taken in is found again through its growth, keys
// that share their low bits (one slot to start from) included, and after a clear none is.
TEST(MoveGroup, ItsKeySetsFindEveryKeyTakenInAndNoOther) {
  command::KeySet keys;
  // Zero and the all-ones value are keys like any other, though a table might be tempted to use
  // either to mark an empty slot.
  std::vector<std::uint64_t> taken = {0, 2, 0xFFFFFFFFFFFFFFFFu};
  // The low 20 bits are all zero here; the keys differ only above them, up to 3000 << 20, which
  // still fits in 32 bits.
  for (std::uint64_t n = 1; n <= 3000; ++n) taken.push_back(n << 20);  // one slot, at first
  // The product wraps modulo 2^64, which unsigned arithmetic defines. The multiplier is odd, so
  // different n give different keys, spread over the whole range; n = 0 gives 7.
  for (std::uint64_t n = 0; n < 3000; ++n) taken.push_back(n * 0x9E3779B97F4A7C15u + 7);
  // The second round fills the same set again, so a set that has grown and been cleared must work
  // like a new one.
  for (int round = 0; round < 2; ++round) {
    for (const std::uint64_t key : taken) {
      keys.insert(key);
      keys.insert(key);  // twice: still one key
    }
    // Looked up only after all insertions, so keys taken in early must have survived every later
    // growth.
    for (const std::uint64_t key : taken) ASSERT_TRUE(keys.contains(key)) << key;
    for (std::uint64_t n = 1; n <= 3000; ++n) {
      // Near misses: 3 above a shifted key, and below, 1 above a multiplied one (+8 against +7). A
      // lookup that compared only part of the key could take them for their neighbours.
      ASSERT_FALSE(keys.contains((n << 20) + 3)) << n;
      ASSERT_FALSE(keys.contains(n * 0x9E3779B97F4A7C15u + 8)) << n;
    }
    keys.clear();
    // Key 0 is among these, so slots merely zeroed by the clear must not pass for a stored 0.
    for (const std::uint64_t key : taken) ASSERT_FALSE(keys.contains(key)) << key;
  }
}

}  // namespace
}  // namespace korvan::test
