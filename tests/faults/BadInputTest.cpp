// Bad input end to end: listing lines at and past the longest a line may be, listings
// without carriage returns, floods of NUL bytes, binary noise, configuration items at and
// past the longest an item may be, and numbers at the edges of the item rules. Each ends
// with its designed result or its designed failure, in bounded memory, and the tree keeps
// its invariants.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/faults/FaultBoard.h"

namespace korvan::test {
namespace {

constexpr long kMemoryBoundKiB = 64 * 1024;

struct BadInput {
  const char* name;
  std::string config;
  std::string listing;
  int number = 0;  // the failure; 0: the run ends normally
  const char* message = "";
  std::optional<int> step;    // the failure's step; nothing: inside a text operation
  bool moves = false;         // a normal end: the one upload's MOVE line is run
  std::string shown = " 46";  // a normal end: the description length shown
};

void PrintTo(const BadInput& input, std::ostream* out) {
  *out << input.name;
}

// One upload waiting, F0000.ZIP for area A00.
const UploadPlan& OnePlan() {
  static const UploadPlan plan([] {
    PlanShape shape;
    shape.entries = 1;
    shape.areas = 1;
    shape.waitingCycle = 1;
    shape.waitingInCycle = 1;
    shape.dotLineEvery = 0;
    return shape;
  }());
  return plan;
}

std::string Config(std::string_view listingItem, std::string_view descLengthItem) {
  return std::string(listingItem) + "\r\nE:\\UPLOAD\r\nD:\\DOWNLOAD\r\n" +
         std::string(descLengthItem) + "\r\n";
}

const std::string kConfig = Config("FMS.DIR", "46");

// The upload's listing line, without its line end.
std::string EntryLine() {
  const PlannedUpload& upload = OnePlan().entries.front();
  return ListingLine(upload.name, upload.description, upload.area);
}

// The entry's line made `length` bytes long by blanks before its area.
std::string EntryLineOf(std::size_t length) {
  std::string line = EntryLine();
  line.insert(line.size() - 3, length - line.size(), ' ');
  return line;
}

// NUL bytes spread through the text: `count` after each of its bytes.
std::string WithNuls(std::string_view text, std::size_t count) {
  std::string flooded;
  for (const char c : text) flooded += c + std::string(count, '\0');
  return flooded;
}

// Seeded random bytes; without 1Ah (the end of a file's data) unless allowed.
std::string Noise(std::size_t size, bool endMarks) {
  std::mt19937 random(FaultSeed());
  std::string noise(size, '\0');
  for (char& c : noise) {
    do {
      c = static_cast<char>(random() & 0xFF);
    } while (!endMarks && c == '\x1A');
  }
  return noise;
}

std::string Repeated(const std::string& line, std::size_t times, std::string_view between) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += (i == 0 ? "" : std::string(between)) + line;
  return text;
}

std::vector<BadInput> BadInputs() {
  const std::string entry = EntryLine() + "\r\n";
  // clang-format off
  return {
      {"ALineOf32766BytesIsAnEntry", kConfig, EntryLineOf(32766) + "\r\n", 0, "", {}, true},
      {"ALineOf32767BytesIsAnIllegalFunctionCall", kConfig, entry + EntryLineOf(32767) + "\r\n", 5, "Illegal function call", 10200},
      {"AListingWithoutCarriageReturnsIsOneLine", kConfig, Repeated(EntryLine(), 3, "\n"), 0, "", {}, true},
      {"ALongListingWithoutCarriageReturnsIsAnIllegalFunctionCall", kConfig, Repeated(EntryLine(), 1000, "\n"), 5, "Illegal function call", 10200},
      {"AFloodOfNulBytesIsOneEmptyLine", kConfig, std::string(4 << 20, '\0'), 0, "", {}, false},
      {"NulBytesInALineOf32766BytesDoNotCount", kConfig, WithNuls(EntryLineOf(32766), 64) + "\r\n", 0, "", {}, true},
      {"BinaryNoiseNamesNoWaitingUpload", kConfig, Noise(1 << 20, false), 0, "", {}, false},
      {"BinaryNoiseAfterAnEntryEndsAtItsFirstEndMark", kConfig, entry + Noise(1 << 20, true), 0, "", {}, true},
      {"AConfigurationItemOf32767BytesIsAnIllegalFunctionCall", Config(std::string(32767, 'A'), "46"), entry, 5, "Illegal function call", 10010},
      {"ANumberItemOf32767DigitsIsAnIllegalFunctionCall", Config("FMS.DIR", std::string(32767, '1')), entry, 5, "Illegal function call", 10010},
      {"AConfigurationItemOf32766BytesIsTooLongForItsSettingsLine", Config(std::string(32766, 'A'), "46"), entry, 5, "Illegal function call", std::nullopt},
      {"DirectoriesTooLongForAMoveLineFailAtTheFirstEntryWaitingOrNot", "FMS.DIR\r\nE:\\" + std::string(16400, 'U') + "\r\nD:\\" + std::string(16400, 'D') + "\r\n46\r\n", entry, 5, "Illegal function call", std::nullopt},
      {"AnExponentOf400IsAnOverflow", Config("FMS.DIR", "1E400"), entry, 6, "Overflow", 10010},
      {"ANegativeExponentOf400IsZero", Config("FMS.DIR", "1E-400"), entry, 0, "", {}, true, " 0"},
      {"HexadecimalWithoutDigitsIsZero", Config("FMS.DIR", "&H"), entry, 0, "", {}, true, " 0"},
      {"OctalWithNoOctalDigitIsZero", Config("FMS.DIR", "&O99"), entry, 0, "", {}, true, " 0"},
      {"ASignAloneIsZero", Config("FMS.DIR", "-"), entry, 0, "", {}, true, " 0"},
      {"APointAloneIsZero", Config("FMS.DIR", "."), entry, 0, "", {}, true, " 0"},
      {"ThirtyThousandDigitsAreAnOverflow", Config("FMS.DIR", std::string(30000, '7')), entry, 6, "Overflow", 10010},
      {"ThirtyThousandHexadecimalDigitsAreAnOverflow", Config("FMS.DIR", "&H" + std::string(30000, 'F')), entry, 6, "Overflow", 10010},
      {"AFractionOfThirtyThousandDigitsRoundsToZero", Config("FMS.DIR", "0." + std::string(30000, '0') + "5"), entry, 0, "", {}, true, " 0"},
      {"AConfigurationOfNulBytesEndsBeforeItsSecondItem", std::string(1 << 20, '\0'), entry, 62, "Input past end of file", 10010},
  };
  // clang-format on
}

class BadInputRun : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputRun, EndsAsDesignedInBoundedMemory) {
  const BadInput& input = GetParam();
  BoardTree board;
  const UploadPlan& plan = OnePlan();
  Lay(board, plan);
  board.WriteConfig(input.config);
  board.WriteListing(input.listing);
  const TreeInvariants invariants(board, plan, std::stoi(input.shown));
  RunOptions options = InBbs(board);
  options.measurePeakMemory = true;
  const RunResult result = RunProgram(BuiltProgram("korvan"), {}, options);

  if (input.number != 0) {
    EXPECT_TRUE(EndedWithReport(result, input.number, input.message, input.step));
    EXPECT_EQ(board.BatchSeen(), std::nullopt);
  } else {
    // Noise makes lines that are passed over as unsafe, and a line feed alone tells of a
    // listing not written as DOS writes it: each is told, and then the run exits with 2. The
    // board's interpreter only records the batch file, so each upload it was handed is told as
    // staying, which makes the exit 2 as well.
    bool leftUndone = false;
    for (std::size_t at = 0; at < result.errors.size(); at = result.errors.find('\n', at) + 1) {
      const std::string_view line =
          std::string_view(result.errors).substr(at, result.errors.find('\n', at) - at);
      const bool stays = line.find(" stays in E:\\UPLOAD: its move to ") != line.npos;
      const bool shape = line.starts_with("korvan: FMS.DIR ends its lines with LF alone") ||
                         line.starts_with("korvan: FMS.DIR begins with a byte-order mark");
      // The summary ends such a run.
      const bool summary =
          line.starts_with("korvan: 0 filed, ") && line.ends_with(" stays waiting");
      ASSERT_TRUE(stays || shape || summary || line.starts_with("korvan: line ")) << line;
      leftUndone = true;
    }
    EXPECT_EQ(result.exitCode, leftUndone ? 2 : 0) << result.errors.substr(0, 2000);
    EXPECT_EQ(ReportOf(result), std::nullopt) << result.output.substr(0, 2000);
    EXPECT_NE(result.output.find("Description Length is......................................." +
                                 input.shown + "\r\n"),
              std::string::npos);
    if (input.moves) {
      EXPECT_EQ(board.BatchSeen(), plan.Batch());
      EXPECT_EQ(invariants.Examine().appendedLines, 1);
    } else {
      EXPECT_TRUE(result.output.ends_with(kNothingToDo)) << result.output.substr(0, 2000);
    }
  }
  const TreeState state = invariants.Examine();
  EXPECT_TRUE(state.broken.empty()) << Described(state);
  EXPECT_GT(result.peakMemoryKiB, 0);
  EXPECT_LT(result.peakMemoryKiB, kMemoryBoundKiB);
}

INSTANTIATE_TEST_SUITE_P(BadInputs, BadInputRun, ::testing::ValuesIn(BadInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvan::test
