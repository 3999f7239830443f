#include "mover/Mover.h"
#include "mover/Steps.h"

namespace korvan {

namespace {

constexpr int kNoticeWidth = 60;
constexpr std::string_view kNotice = "Moves waiting uploads into their file areas";

Text CentredNotice() {
  const std::size_t left = (kNoticeWidth - kNotice.size()) / 2;
  Text field(left, ' ');
  field += kNotice;
  field.resize(kNoticeWidth, ' ');
  return field;
}

}  // namespace

Text BannerLine(const MoverValues& values) {
  return JoinTexts({"KORVAN ", values.versionText, CentredNotice(), values.dateText});
}

void RunSequence(Runtime& run, MoverValues& values) {
  // Step 9000: a hidden cursor on a cleared screen.
  run.steps.Enter(step::kClearScreen);
  run.console.LocateCursor(std::nullopt, std::nullopt, 0);
  run.console.ClearScreen();

  // Step 10000: the fixed values and the banner.
  run.steps.Enter(step::kSettleConfigName);
  AssignText(values.versionText, "V.05");
  AssignText(values.batchName, "TEMP.BAT");
  AssignText(values.dateText, "4 JUN 95");
  run.PrintLine(BannerLine(values));
  run.PrintLine("");

  // Step 10500.
  run.steps.Enter(step::kEnd);
  run.process.EndProgram();
}

}  // namespace korvan
