// What korvan's report looks like on a real 80x25 terminal (tmux), on both roads of
// the configuration, and with settings long enough to wrap.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/mover/BoardTree.h"
#include "tests/support/Tmux.h"

namespace korvan::test {
namespace {

const std::string kNothingToDo = "Nothing to do!  Hey Cool, I'm outta here!";

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    board.WriteListing("");
  }
  // Runs korvan in the board at an 80x25 terminal and answers its screen once it ended.
  std::vector<std::string> RunAtTerminal() {
    session = std::make_unique<TmuxSession>(board.ShellLine());
    EXPECT_TRUE(session->WaitForFile(board.RcFile()));
    return session->Screen();
  }
  BoardTree board;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(Screen, TheFoundRoadShowsTheSettingsFromRowThree) {
  board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  const std::vector<std::string> rows = RunAtTerminal();
  const std::vector<std::string> expected = NothingToDoScreen();
  ASSERT_EQ(rows.size(), 25u);
  for (std::size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(rows[row], expected[row]) << "row " << row + 1;
  }
  const Cursor cursor = session->CursorState();
  EXPECT_EQ(cursor.row, 13);
  EXPECT_EQ(cursor.column, 1);
  EXPECT_TRUE(cursor.visible);
}

TEST_F(Screen, TheMissingRoadPutsWorkingRightUnderTheFifthSettingsLine) {
  const std::vector<std::string> rows = RunAtTerminal();
  const std::vector<std::string> expected = {
      kBanner,
      "",
      "Config file not found!",
      "You Specified KORVAN.CFG and it just isn't there.",
      "I'm using the hard coded defaults!",
      "",
      "Config File in use:.........................................Hard Coded Defaults!",
      "Find the file name from:....................................FMS.DIR",
      "Look in this directory for files ...........................E:\\UPLOAD",
      "Put the files in the directory off of this one..............D:\\DOWNLOAD",
      "Description Length is....................................... 46",
      kNothingToDo,
  };
  for (std::size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(rows[row], expected[row]) << "row " << row + 1;
  }
}

TEST_F(Screen, ALongSettingContinuesOnTheNextRowAndMovesTheRestDown) {
  const std::string longUpload = "E:\\UPLOAD\\WITH\\A\\RATHER\\LONG\\NAME\\THAT\\WRAPS";
  board.WriteConfig("FMS.DIR\r\n" + longUpload + "\r\nD:\\DOWNLOAD\r\n46\r\n");
  const std::vector<std::string> rows = RunAtTerminal();
  const std::string line3 =
      "Look in this directory for files ..........................." + longUpload;
  EXPECT_EQ(rows[4], line3.substr(0, 80));
  EXPECT_EQ(rows[5], line3.substr(80));
  EXPECT_EQ(rows[6], "Put the files in the directory off of this one..............D:\\DOWNLOAD");
  EXPECT_EQ(rows[7], "Description Length is....................................... 46");
  EXPECT_EQ(rows[11], kNothingToDo);
}

// Keys typed during the run are not echoed: thirty presses of Enter during a long scan
// leave the screen as a run without them leaves it (they would scroll the banner and the
// settings away, and break the last row).
TEST_F(Screen, KeysTypedDuringTheScanNeverReachTheScreen) {
  board.WriteConfig("FMS.DIR\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n46\r\n");
  // The keys must come while the scan runs. On a loaded machine a scan can end before the
  // terminal is looked at again; then the test is made again with a listing twice as long.
  for (int lines = 300000, attempt = 0; attempt < 4; lines *= 2, ++attempt) {
    std::string listing;
    for (int i = 0; i < lines; ++i) {
      listing +=
          ListingLine("N" + std::to_string(1000000 + i) + ".ZIP", "not waiting", "ABC") + "\r\n";
    }
    board.WriteListing(listing);
    const std::vector<std::string> untyped = RunAtTerminal();
    ASSERT_EQ(untyped[11], kNothingToDo);
    std::filesystem::remove(board.RcFile());

    session = std::make_unique<TmuxSession>(board.ShellLine());
    // Until the scan shows, or the run has ended before it could be seen.
    bool scanning = false;
    session->WaitFor(
        [&](const std::vector<std::string>& rows) {
          scanning = rows.size() > 11 && rows[11].starts_with("Working");
          return scanning || std::filesystem::exists(board.RcFile());
        },
        std::chrono::seconds(60));
    std::string enters;
    for (int i = 0; i < 30; ++i) enters += " Enter";
    if (scanning) session->SendKeys(enters);
    // tmux hands the keys to the terminal after its send-keys has returned; once it has
    // answered a later command they are there. The scan must still be running then, or
    // they may have come after its end, when the terminal echoes them again.
    const std::vector<std::string> afterKeys = session->Screen();
    const bool stillScanning = afterKeys.size() > 11 && afterKeys[11].starts_with("Working");
    if (!scanning || !stillScanning || std::filesystem::exists(board.RcFile())) {
      // The scan ended before the keys came, or the screen changed: no test of them
      // this time, and a longer scan next.
      ASSERT_TRUE(session->WaitForFile(board.RcFile(), std::chrono::seconds(60)));
      std::filesystem::remove(board.RcFile());
      continue;
    }
    ASSERT_TRUE(session->WaitForFile(board.RcFile(), std::chrono::seconds(60)));
    EXPECT_EQ(session->Screen(), untyped);
    EXPECT_EQ(session->CursorState().row, 13);
    return;
  }
  FAIL() << "every scan ended, or its screen changed, before the keys could come";
}

}  // namespace
}  // namespace korvan::test
