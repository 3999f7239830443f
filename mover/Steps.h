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

namespace korvan::channel {

// The mover's file channels, by the numbers the program has always used.
inline constexpr int kFileList = 2;  // the configuration file, then the listing
inline constexpr int kBatch = 14;    // TEMP.BAT
inline constexpr int kFilesBbs = 3;  // one area's FILES.BBS at a time

inline constexpr int kDefaultRecord = -1;  // the 512-byte block

// Mode words: the mode in the low byte, the sharing mode in the high byte.
inline constexpr int kInput = 1;                // compatibility mode: shared lock
inline constexpr int kOutput = 2;               // compatibility mode: exclusive lock
inline constexpr int kAppend = 8;               // compatibility mode: exclusive lock
inline constexpr int kInputDenyNone = 0x4001;   // no lock: others may write meanwhile
inline constexpr int kAppendDenyNone = 0x4008;  // no lock

}  // namespace korvan::channel
