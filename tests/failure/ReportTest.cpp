// The report line's layout, the catalogue and the step labels.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "runtime/failure/Report.h"
#include "runtime/failure/StepLabels.h"

namespace korvan {
namespace {

TEST(FailureReport, NamesTheMessageTheStepAndTheModule) {
  const std::string report = FormatFailureReport(53, 10200, Site::current());
  // regex_match must cover the whole report, so both line ends and the three blanks after the
  // module are fixed. The address is matched by shape only, since it changes when this test moves
  // to another line.
  EXPECT_TRUE(std::regex_match(
      report, std::regex("\r\nFile not found in line 10200 of module KORVAN   at address "
                         "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << report;
}

TEST(FailureReport, AFailureOfNoStepSaysSo) {
  // kNone puts words where the step number would stand; the rest of the layout stays the same.
  const std::string report = FormatFailureReport(14, StepLabels::kNone, Site::current());
  EXPECT_TRUE(std::regex_match(
      report, std::regex("\r\nOut of string space in line No line number in module KORVAN   "
                         "at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << report;
}

TEST(FailureReport, NumbersWithoutAnEntryAreUnprintable) {
  EXPECT_EQ(FailureMessage(200), "Unprintable error");
  EXPECT_EQ(FailureMessage(0), "Unprintable error");
  EXPECT_EQ(FailureMessage(61), "Disk full");
  EXPECT_EQ(FailureMessage(75), "Path/File access error");
}

TEST(FailureReport, TheAddressTellsCallSitesApart) {
  const Site first = Site::current();
  // This call needs a line of its own: two sites on one line of a file would share an address.
  const Site second = Site::current();
  EXPECT_NE(SiteAddress(first), SiteAddress(second));
  EXPECT_EQ(SiteAddress(first), SiteAddress(first));
}

// The address of a site depends on its file's path below the source root and its line
// alone, never on where the tree is checked out.
TEST(FailureReport, TheAddressOfASiteIsTheSameInEveryCheckout) {
  // Holds only if the build records paths relative to the source root; an absolute path fails
  // here.
  EXPECT_STREQ(Site::current().file_name(), "tests/failure/ReportTest.cpp");
  const Site here = Site::current();
  EXPECT_EQ(SiteAddress(here),
            SiteAddress(Site::current("tests/failure/ReportTest.cpp", here.line())));
  EXPECT_EQ(SiteAddress(Site::current("mover/RunSequence.cpp", 120)), 0xF95A0078u);
  EXPECT_EQ(SiteAddress(Site::current("./mover/RunSequence.cpp", 120)), 0xF95A0078u);
}

TEST(FailureReport, AFatalConditionIsItsMessageAlone) {
  EXPECT_EQ(FormatFatalReport("Requires DOS 2.10 or later"), "\r\nRequires DOS 2.10 or later\r\n");
}

TEST(StepLabelsTest, ASubroutineReturnsToItsCallersStep) {
  StepLabels steps;
  EXPECT_EQ(steps.current(), StepLabels::kNone);
  steps.Enter(10100);
  // Call makes 20000 current and hands back 10100, which the caller must keep and pass to Return.
  const int caller = steps.Call(20000);
  EXPECT_EQ(steps.current(), 20000);
  steps.Return(caller);
  EXPECT_EQ(steps.current(), 10100);
}

}  // namespace
}  // namespace korvan
