#pragma once
// The upload mover: one run from start to end, in labelled steps.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "mover/FiledNames.h"
#include "runtime/Runtime.h"
#include "runtime/text/Text.h"

namespace korvan {

// The mover's values. They live for the whole run and start empty or zero.
struct MoverValues {
  Text versionText;
  Text batchName;
  Text dateText;
  Text configName;
  Text listingFile;
  Text uploadDir;
  Text downloadDir;
  std::int16_t descLength = 0;
  std::int16_t probeStatus = 0;
  std::int16_t probeYear = 0;
  std::int16_t probeMonth = 0;
  std::int16_t probeDay = 0;
  std::int16_t fileFound = 0;  // -1 true, 0 false
  int spinCount = 0;
  Text listingLine;
  Text entryName;
  Text areaDir;
  Text entryDescription;
  Text filesBbsLine;
  Text filesBbsPath;
  Text moveLine;
  Text sourcePath;
  Text destinationPath;                // the upload's name in its area, for a found upload
  std::int64_t listingLineNumber = 0;  // the lines read so far, for the notes
  std::int32_t batchSize = 0;
  FiledNames filedNames;  // what each FILES.BBS met so far lists
  // The name field, area and listing line of each MOVE line written, for the look after
  // the batch ran, and each planned upload by its name as the upload directory finds it.
  struct PlannedMove {
    Text entryName;
    Text areaDir;
    std::int64_t listingLineNumber = 0;
  };
  std::vector<PlannedMove> plannedMoves;
  std::unordered_map<std::string, std::size_t> plannedUploads;  // into plannedMoves
  // For the run's summary line: planned uploads found in their area after the
  // interpreter, listing lines passed over, planned uploads still waiting after it.
  struct Tally {
    std::int64_t filed = 0;
    std::int64_t passedOver = 0;
    std::int64_t staysWaiting = 0;
  };
  Tally tally;
};

// The banner of the first row: 79 characters.
Text BannerLine(const MoverValues& values);

// The main line, from step 9000 to the end of the run.
void RunSequence(Runtime& run, MoverValues& values);

// Configuration (steps 10000 and 10010, subroutines 20000 and 20100).
void SettleConfigName(Runtime& run, MoverValues& values);
void ProbeConfigFile(Runtime& run, MoverValues& values);
void ReportMissingConfig(Runtime& run, MoverValues& values);
void SetDefaultSettings(MoverValues& values);
void ReadConfiguration(Runtime& run, MoverValues& values);
void ShowSettings(Runtime& run, MoverValues& values);

// The listing scan (step 10200).
void ScanListing(Runtime& run, MoverValues& values);

// The batch file (steps 10100, 10300, 10400, 10410, subroutine 20200).
void ClearBatchFile(Runtime& run, MoverValues& values);
// What ClearBatchFile would meet, for a dry run: the failure it would end with.
void ForeseeBatchFile(Runtime& run, MoverValues& values);
void MeasureBatchFile(Runtime& run, MoverValues& values);
[[noreturn]] void NothingToDo(Runtime& run);
void RunBatchFile(Runtime& run, MoverValues& values);
// What RunBatchFile's moves would meet, for a dry run: each refused move is told.
void ForeseeMoves(Runtime& run, const MoverValues& values);

}  // namespace korvan
