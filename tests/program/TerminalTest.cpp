// The start of korvan's run and the failure report in a real terminal (tmux): what the screen
// shows, where the cursor is left, and the key wait after a failure.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "tests/support/Expected.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tmux.h"

namespace korvan {
namespace {

using test::kBanner;

class InTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  // A shell line that runs the program and writes its exit status to a file.
  std::string Line(const std::string& program) const {
    return test::WithExitStatus("cd " + dir.path().string() + " && " + program, RcFile());
  }
  std::string RcFile() const { return (dir / "rc").string(); }
  std::string ExitStatus() const {
    std::string rc = test::ReadFile(RcFile());
    while (!rc.empty() && rc.back() == '\n') rc.pop_back();
    return rc;
  }

  test::TempDir dir;
};

// korvan-raise with a scenario it does not know runs only the start of korvan's run:
// the cleared screen, the banner and an empty line.
std::string BannerOnly() {
  return (test::BuildDir() / "tests" / "korvan-raise").string() + " banner";
}

TEST_F(InTerminal, TheBannerStandsOnRowOneAndTheCursorIsShownBelowIt) {
  test::TmuxSession session(Line(BannerOnly()));
  ASSERT_TRUE(session.WaitForFile(RcFile()));
  const auto screen = session.Screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[0], kBanner);
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(screen[row - 1], "") << "row " << row;
  const test::Cursor cursor = session.CursorState();
  EXPECT_EQ(cursor.row, 3);
  EXPECT_EQ(cursor.column, 1);
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(ExitStatus(), "0");
}

TEST_F(InTerminal, ATerminalOf24RowsIsRunAs25) {
  test::TmuxSession session(Line(BannerOnly()), 80, 24);
  ASSERT_TRUE(session.WaitForFile(RcFile()));
  const auto screen = session.Screen();
  EXPECT_EQ(screen[0], kBanner);
  EXPECT_EQ(session.CursorState().row, 3);
  EXPECT_TRUE(session.CursorState().visible);
}

class FailureAtTerminal : public InTerminal {
 protected:
  std::string Raise(const std::string& scenario) const {
    return (test::BuildDir() / "tests" / "korvan-raise").string() + " " + scenario;
  }
  static bool Waiting(const std::vector<std::string>& screen) {
    return screen.size() >= 15 && screen[14] == "Hit any key to return to system";
  }
};

TEST_F(FailureAtTerminal, TheReportFollowsTheSpinnerAndWaitsForAKey) {
  test::TmuxSession session(Line(Raise("spinner")));
  ASSERT_TRUE(session.WaitFor(Waiting));
  const auto screen = session.Screen();
  EXPECT_EQ(screen[0], kBanner);
  EXPECT_EQ(screen[11], "Working  |");
  EXPECT_TRUE(std::regex_match(
      screen[12], std::regex("Path not found in line 10200 of module KORVAN   at address "
                             "[0-9A-F]{4}:[0-9A-F]{4}")))
      << screen[12];
  EXPECT_EQ(screen[13], "") << "a blank line before the prompt";
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_FALSE(std::filesystem::exists(RcFile())) << "the run waits for a key";

  session.SendKeys("x");
  ASSERT_TRUE(session.WaitForFile(RcFile()));
  EXPECT_EQ(ExitStatus(), "76");
  const test::Cursor cursor = session.CursorState();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.row, 17) << "the print position, moved by each line end of the report";
  EXPECT_EQ(cursor.column, 1);
}

TEST_F(FailureAtTerminal, CtrlCIsAKeyLikeAnyOther) {
  test::TmuxSession session(Line(Raise("spinner")));
  ASSERT_TRUE(session.WaitFor(Waiting));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.SendKeys("C-c");
  ASSERT_TRUE(session.WaitForFile(RcFile()));
  EXPECT_EQ(ExitStatus(), "76") << "the run ends through its own end, not the signal";
}

TEST_F(FailureAtTerminal, BreakSignalsAreIgnoredWhileKorvanRuns) {
  const std::string pidFile = (dir / "pid").string();
  test::TmuxSession session(
      Line("sh -c 'echo $$ > " + pidFile + "; exec " + Raise("spinner") + "'"));
  ASSERT_TRUE(session.WaitFor(Waiting));
  std::string pid = test::ReadFile(pidFile);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_EQ(std::system(("kill -INT " + pid + " && kill -QUIT " + pid).c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(std::filesystem::exists(RcFile())) << "still waiting for its key";
  session.SendKeys("x");
  ASSERT_TRUE(session.WaitForFile(RcFile()));
  EXPECT_EQ(ExitStatus(), "76");
}

TEST_F(FailureAtTerminal, RedirectedInputMeansNoKeyWait) {
  test::TmuxSession session(Line(Raise("spinner") + " < /dev/null"));
  ASSERT_TRUE(session.WaitForFile(RcFile()));
  const auto screen = session.Screen();
  EXPECT_EQ(screen[12].substr(0, 14), "Path not found");
  for (const std::string& row : screen) EXPECT_EQ(row.find("Hit any key"), std::string::npos);
  EXPECT_EQ(ExitStatus(), "76");
}

// A signal that ends the run while it waits for a key (the key wait has echo, line
// editing and signal keys off) leaves the terminal's settings as they were before the run.
class EndingSignalAtTheKeyWait : public FailureAtTerminal,
                                 public ::testing::WithParamInterface<const char*> {};

TEST_P(EndingSignalAtTheKeyWait, LeavesTheTerminalAsItWas) {
  const std::string pidFile = (dir / "pid").string();
  const std::string before = (dir / "before").string();
  const std::string after = (dir / "after").string();
  test::TmuxSession session(Line("stty -a > " + before + "; sh -c 'echo $$ > " + pidFile +
                                 "; exec " + Raise("spinner") + "'; stty -a > " + after));
  ASSERT_TRUE(session.WaitFor(Waiting));
  std::string pid = test::ReadFile(pidFile);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_EQ(std::system(("kill -" + std::string(GetParam()) + " " + pid).c_str()), 0);
  ASSERT_TRUE(session.WaitForFile(RcFile()));
  const std::string settings = test::ReadFile(before);
  EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
  EXPECT_EQ(test::ReadFile(after), settings);
  EXPECT_TRUE(session.CursorState().visible);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalAtTheKeyWait, ::testing::Values("TERM", "HUP"),
                         [](const auto& info) { return std::string(info.param); });

// The settings are put back after a normal end too, and after the end of a failure report.
TEST_F(FailureAtTerminal, EveryEndLeavesTheTerminalAsItWas) {
  const std::string before = (dir / "before").string();
  const std::string after = (dir / "after").string();
  test::TmuxSession session(Line("stty -a > " + before + "; " + BannerOnly() + "; " +
                                 Raise("spinner") + "; stty -a > " + after));
  ASSERT_TRUE(session.WaitFor(Waiting));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.SendKeys("x");
  ASSERT_TRUE(session.WaitForFile(RcFile()));
  EXPECT_EQ(test::ReadFile(after), test::ReadFile(before));
}

// An arrow key sends several bytes; the key wait takes them all as the one key, so none
// is left for the program that reads the terminal next.
TEST_F(FailureAtTerminal, AnArrowKeyIsOneKeyAndLeavesNothingBehind) {
  const std::string leftover = (dir / "leftover").string();
  test::TmuxSession session(Line(Raise("spinner") +
                                 "; stty -icanon min 0 time 5; dd bs=64 count=1 of=" + leftover +
                                 " 2>/dev/null; stty icanon"));
  ASSERT_TRUE(session.WaitFor(Waiting));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.SendKeys("Up");
  ASSERT_TRUE(session.WaitForFile(RcFile()));
  EXPECT_EQ(test::ReadFile(leftover), "");
}

}  // namespace
}  // namespace korvan
