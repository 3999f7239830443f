#pragma once
// The upload mover: one run from start to end, in labelled steps.

#include <cstdint>
#include <string>
#include <vector>

#include "dossvc/FileProbe.h"
#include "mover/FiledNames.h"
#include "mover/PlannedUploads.h"
#include "runtime/Runtime.h"
#include "runtime/text/Text.h"

namespace korvan {

// The run's settings: the fixed texts of step 10000 and the configuration's four items
// (or the built-in defaults). Settled before the scan and only read from then on.
struct RunSettings {
  Text versionText;
  Text batchName;
  Text dateText;
  Text configName;
  Text listingFile;
  Text uploadDir;
  Text downloadDir;
  std::int16_t descLength = 0;
};

// A probe's outputs as the run keeps them: the configuration file's in step 10000, each
// upload's in the scan. Only fileFound is read.
struct ProbeValues {
  ProbeAnswer answer;          // probeStatus, probeYear, probeMonth, probeDay
  std::int16_t fileFound = 0;  // -1 true, 0 false: -1 exactly when probeStatus is 0
};
inline ProbeValues ProbeValuesOf(const ProbeAnswer& answer) {
  return {answer, static_cast<std::int16_t>(answer.probeStatus == 0 ? -1 : 0)};
}

// The listing line in hand and the values cut and built from it. The texts keep their
// storage from line to line.
struct ListingEntry {
  Text listingLine;
  std::int64_t listingLineNumber = 0;  // the lines read so far, for the notes
  Text entryName;
  Text areaDir;
  Text entryDescription;
  Text filesBbsLine;
  Text filesBbsPath;
  Text moveLine;
  Text sourcePath;
  Text destinationPath;  // the upload's name in its area, for a found upload
};

// What the listing scan keeps from line to line.
struct ScanValues {
  int spinCount = 0;
  ListingEntry entry;
  ProbeValues probe;      // of the entry's upload
  FiledNames filedNames;  // what each FILES.BBS met so far lists
};

// For the run's summary line: planned uploads found in their area after the interpreter,
// listing lines passed over, planned uploads still waiting after it.
struct Tally {
  std::int64_t filed = 0;
  std::int64_t passedOver = 0;
  std::int64_t staysWaiting = 0;
};

// The moves the scan planned, for the look after the batch ran and for the summary.
struct PlannedWork {
  // The name field, area and listing line of each MOVE line written.
  struct PlannedMove {
    Text entryName;
    Text areaDir;
    std::int64_t listingLineNumber = 0;
  };
  std::vector<PlannedMove> plannedMoves;
  // Each planned upload by its name as the upload directory finds it: into plannedMoves.
  PlannedUploads plannedUploads;
  Tally tally;
};

// The mover's values, by the steps that set them. They live for the whole run and start
// empty or zero.
struct MoverValues {
  RunSettings settings;        // steps 10000 and 10010
  ProbeValues probe;           // step 10000: the configuration file's
  ScanValues scan;             // step 10200
  PlannedWork work;            // step 10200, and step 10400 after the interpreter
  std::int32_t batchSize = 0;  // step 10300
};

// The banner of the first row: 79 characters.
Text BannerLine(const RunSettings& settings);

// The main line, from step 9000 to the end of the run.
void RunSequence(Runtime& run, MoverValues& values);

// Configuration (steps 10000 and 10010, subroutines 20000 and 20100).
void SettleConfigName(Runtime& run, RunSettings& settings);
ProbeValues ProbeConfigFile(Runtime& run, const RunSettings& settings);
void ReportMissingConfig(Runtime& run, RunSettings& settings);
void SetDefaultSettings(RunSettings& settings);
void ReadConfiguration(Runtime& run, RunSettings& settings);
void ShowSettings(Runtime& run, const RunSettings& settings);

// The listing scan (step 10200): each line of the listing, as the settings name it, in
// scan; each move it plans, and each line it passes over, in work.
void ScanListing(Runtime& run, const RunSettings& settings, ScanValues& scan, PlannedWork& work);

// The batch file (steps 10100, 10300, 10400, 10410, subroutine 20200).
void ClearBatchFile(Runtime& run, const RunSettings& settings);
// What ClearBatchFile would meet, for a dry run: the failure it would end with.
void ForeseeBatchFile(Runtime& run, const RunSettings& settings);
// The batch file's size after the scan.
std::int32_t MeasureBatchFile(Runtime& run, const RunSettings& settings);
[[noreturn]] void NothingToDo(Runtime& run);
void RunBatchFile(Runtime& run, const RunSettings& settings, PlannedWork& work);
// What RunBatchFile's moves would meet, for a dry run: each refused move is told.
void ForeseeMoves(Runtime& run, const RunSettings& settings, const PlannedWork& work);

}  // namespace korvan
