/*
 * Builds the texts that tell of a failure: the report with its call-site address, the one-line
 * note for an operator, and the report of a fatal condition. The fixed wording of the failure
 * report comes from one table searched by id, and the report and the note both take their message
 * through FailureMessage, so an unknown number reads the same in either. Nothing is kept between
 * calls; each result depends only on the arguments.
 */
#include "runtime/failure/Report.h"

#include <cstdio>

#include "runtime/failure/StepLabels.h"

namespace korvan {

namespace {

struct Entry {
  std::uint16_t id;
  std::string_view text;
};

// KORVAN_FAILURES expands to one entry per failure, its id moved up by kFailureBase so that
// failure numbers cannot meet the ids of the report's own pieces.
constexpr Entry kCatalogue[] = {{catalogue::kIn, " in "},
                                {catalogue::kLine, "line "},
                                {catalogue::kOf, " of "},
                                {catalogue::kModule, "module "},
                                {catalogue::kAtAddress, " at address "},
                                {catalogue::kHitAnyKey, "Hit any key to return to system"},
                                {catalogue::kNoLineNumber, "No line number in "},
#define KORVAN_FAILURE_ENTRY(number, name, message) {catalogue::kFailureBase + number, message},
                                KORVAN_FAILURES(KORVAN_FAILURE_ENTRY)
#undef KORVAN_FAILURE_ENTRY
};

constexpr std::string_view kModuleName = "KORVAN  ";  // blank-padded to 8

}  // namespace

std::string_view CatalogueText(std::uint16_t id) {
  for (const Entry& entry : kCatalogue) {
    if (entry.id == id) return entry.text;
  }
  return {};
}

std::string_view FailureMessage(int number) {
  // The range is tested before the sum is narrowed to 16 bits: without it, number -4095 would give
  // id 1 and answer " in " as its message.
  if (number >= 1 && number <= 255) {
    const std::string_view text =
        CatalogueText(static_cast<std::uint16_t>(catalogue::kFailureBase + number));
    if (!text.empty()) return text;
  }
  return "Unprintable error";
}

std::uint32_t SiteAddress(const Site& where) {
  // The segment stands for the source file (FNV-1a folded to 16 bits), the offset for
  // the line of the call. The build gives file names relative to the source root; a
  // build that maps the root to "." as well (as packaging builds do) gives "./" first.
  std::string_view file = where.file_name();
  while (file.starts_with("./")) file.remove_prefix(2);
  std::uint32_t hash = 2166136261u;
  for (const char c : file) {
    // The cast keeps bytes above 7Fh from being sign-extended into the upper hash bits; the
    // product wraps at 32 bits by design of the hash.
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  const std::uint32_t segment = (hash ^ (hash >> 16)) & 0xFFFF;
  return (segment << 16) | (where.line() & 0xFFFF);
}

std::string FormatFailureReport(int number, int label, const Site& where) {
  std::string report = "\r\n";
  report += FailureMessage(number);
  report += CatalogueText(catalogue::kIn);
  report += CatalogueText(catalogue::kLine);
  if (label != StepLabels::kNone) {
    report += std::to_string(label);
    report += CatalogueText(catalogue::kOf);
  } else {
    report += CatalogueText(catalogue::kNoLineNumber);
  }
  report += CatalogueText(catalogue::kModule);
  report += kModuleName;
  report += CatalogueText(catalogue::kAtAddress);
  const std::uint32_t address = SiteAddress(where);
  // Four digits, a colon, four digits and the closing NUL: exactly ten, which holds because both
  // halves are cut to 16 bits.
  char digits[10];
  std::snprintf(digits, sizeof digits, "%04X:%04X", static_cast<unsigned>(address >> 16),
                static_cast<unsigned>(address & 0xFFFF));
  report += digits;
  report += "\r\n";
  return report;
}

std::string FormatFatalReport(std::string_view message) {
  std::string report = "\r\n";
  report += message;
  report += "\r\n";
  return report;
}

std::string PrintableInNote(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // As unsigned, bytes from 80h up fail the upper bound and are escaped; 0Ah becomes \x0A. A
    // backslash is printable and passes unchanged, so DOS paths stay readable.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

bool IsFileFailure(int number) {
  return (number >= 52 && number <= 76 && number != 54) || number == 24 || number == 25 ||
         number == 27;
}

std::string FormatFailureNote(int number, int label, const FailedFile* file) {
  std::string note(FailureMessage(number));
  note += " (" + std::to_string(number) + ")";
  if (label != StepLabels::kNone) note += " at step " + std::to_string(label);
  if (file == nullptr) return note;
  note += ": " + PrintableInNote(file->dosPath);
  if (!file->hostPath.empty()) note += " (host " + PrintableInNote(file->hostPath) + ")";
  if (!file->cause.empty()) note += "; " + file->cause;
  return note;
}

std::string FormatFailureNote(int number, int label, std::string_view subject) {
  // nullptr selects the FailedFile overload, because a pointer conversion ranks ahead of building
  // a string_view; that overload then stops after the step.
  std::string note = FormatFailureNote(number, label, nullptr);
  if (!subject.empty()) note += ": " + PrintableInNote(subject);
  return note;
}

}  // namespace korvan
