/*
 * Turns a host status into the facts the file services work with, and a modification time into the
 * packed DOS date and time. The path and descriptor variants differ only in how they get the
 * status; both hand it to FactsOfStatus and turn a failure into an error from errno.
 */
#include "host/files/FileFacts.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace korvan::host {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

}  // namespace

FileFacts FactsOfStatus(const FileStatus& status) {
  FileFacts facts;
  switch (status.type) {
    case FileType::kRegular:
      facts.kind = EntryKind::kFile;
      break;
    case FileType::kDirectory:
      facts.kind = EntryKind::kDirectory;
      facts.attributes |= attribute::kDirectory;
      break;
    case FileType::kCharacterDevice:
      facts.kind = EntryKind::kCharacterDevice;
      break;
    case FileType::kOther:
      break;
  }
  // This holds for every kind, so a directory its owner may not write is marked read-only too.
  if (!status.ownerMayWrite) facts.attributes |= attribute::kReadOnly;
  facts.size = status.size;
  facts.stamp = DirectoryStamp{status.device, status.inode, status.modified.seconds,
                               status.modified.nanoseconds};
  return facts;
}

Result<FileFacts> FactsOfPath(const std::string& hostPath, Operation operation, Place place) {
  const std::optional<FileStatus> status = StatusOfPath(hostPath);
  if (!status) return ErrorFromErrno(errno, operation, place);
  return FactsOfStatus(*status);
}

Result<FileFacts> FactsOfDescriptor(int descriptor, Operation operation, Place place) {
  const std::optional<FileStatus> status = StatusOfDescriptor(descriptor);
  if (!status) return ErrorFromErrno(errno, operation, place);
  return FactsOfStatus(*status);
}

void DosDateTime(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
  const time_t when = static_cast<time_t>(seconds);
  struct tm local {};
  // A time that cannot be converted gives date 0, whose month and day are both 0 and so match no
  // calendar day.
  if (::localtime_r(&when, &local) == nullptr) {
    date = 0;
    time = 0;
    return;
  }
  const int year = local.tm_year + 1900;
  if (year < kFirstYear) {
    date = (1 << 5) | 1;  // 1 January 1980, midnight
    time = 0;
    return;
  }
  if (year > kLastYear) {
    date = static_cast<std::uint16_t>(((kLastYear - kFirstYear) << 9) | (12 << 5) | 31);
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  // Year since 1980 from bit 9, month from bit 5, day below: 15 March 2024 gives 44 << 9 | 3 << 5
  // | 15 = 586Fh. tm_mon counts from 0, hence the 1 added.
  date = static_cast<std::uint16_t>(((year - kFirstYear) << 9) | ((local.tm_mon + 1) << 5) |
                                    local.tm_mday);
  // Seconds are kept in steps of two: 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 6DAFh. A leap
  // second of 60 is first cut to 59, so the field stays at 29 or below.
  time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                    (std::min(local.tm_sec, 59) / 2));
}

}  // namespace korvan::host
