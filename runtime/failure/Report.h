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
// The report of a fatal condition: CR LF, the message, CR LF.
std::string FormatFatalReport(std::string_view message);

}  // namespace korvan
