#pragma once
// The message catalogue and the layout of the failure report.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/failure/Failure.h"

namespace korvan {

namespace catalogue {
// Ids of the report's own pieces; ordinary failure n has id 1000h + n.
inline constexpr std::uint16_t kIn = 0x0001;
inline constexpr std::uint16_t kLine = 0x0002;
inline constexpr std::uint16_t kOf = 0x0003;
inline constexpr std::uint16_t kModule = 0x0004;
inline constexpr std::uint16_t kAtAddress = 0x0005;
inline constexpr std::uint16_t kHitAnyKey = 0x0006;
inline constexpr std::uint16_t kNoLineNumber = 0x0007;
inline constexpr std::uint16_t kFailureBase = 0x1000;
}  // namespace catalogue

// The catalogue's text for an id, or nothing when it has no entry.
std::string_view CatalogueText(std::uint16_t id);
// A failure's message; "Unprintable error" for a number without an entry.
std::string_view FailureMessage(int number);

// The segment and offset that identify a call site: a digest of its file and its line.
std::uint32_t SiteAddress(const Site& where);

// The report line of an ordinary failure, with its leading and closing CR LF.
// label is StepLabels::kNone when the failure belongs to no step.
std::string FormatFailureReport(int number, int label, const Site& where);
// The note of a failure for an operator who is not at the screen, without "korvan: " and
// the line end: the message, the number, the step, and the file the failure met where
// there is one, with its host path and what its bytes tell of the cause:
// "Disk not ready (71) at step 10200: E:\UPLOAD\FOO.ZIP (host /srv/e/UPLOAD/FOO.ZIP)".
struct FailedFile {
  std::string dosPath;
  std::string hostPath;  // empty when the drive has no host directory
  std::string cause;     // empty when the file's bytes tell nothing
};
std::string FormatFailureNote(int number, int label, const FailedFile* file);
// The same for a failure that met no file but is about something the program can name:
// "Overflow (6) at step 10010: item 4 of KORVAN.CFG, "99999"".
std::string FormatFailureNote(int number, int label, std::string_view subject);
// A text for a note that stays one plain line: bytes outside printable ASCII as \xNN.
std::string PrintableInNote(std::string_view text);
// Whether a failure of that number is about a file, so that the file at hand is its own.
bool IsFileFailure(int number);

// The report of a fatal condition: CR LF, the message, CR LF.
std::string FormatFatalReport(std::string_view message);

}  // namespace korvan
