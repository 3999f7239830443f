#pragma once
// The labels of the mover's steps, as the failure report names them.

namespace korvan::step {

inline constexpr int kClearScreen = 9000;
inline constexpr int kSettleConfigName = 10000;
inline constexpr int kReadConfiguration = 10010;
inline constexpr int kShowSettingsAndClear = 10100;
inline constexpr int kScanListing = 10200;
inline constexpr int kMeasureBatch = 10300;
inline constexpr int kRunBatch = 10400;
inline constexpr int kClearAfterRun = 10410;
inline constexpr int kEnd = 10500;

// Subroutines.
inline constexpr int kShowSettings = 20000;
inline constexpr int kReportMissingConfig = 20100;
inline constexpr int kNothingToDo = 20200;

}  // namespace korvan::step
