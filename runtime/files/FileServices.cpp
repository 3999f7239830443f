/*
 * Turns the file system's results into small answers about searches, names, moves and the current
 * directory's hold. The methods that take a call site hand device errors to TranslateDeviceError
 * with it, while LookWithoutFailing, ForeseeMove and FirstBytes answer with nothing instead.
 * AnswerOf is the shared reading of a lookup, so LookAt and LookWithoutFailing differ only in how
 * they treat a device error.
 */
#include "runtime/files/FileServices.h"

#include <vector>

#include "host/files/SameContents.h"
#include "host/move/MoveSession.h"
#include "runtime/failure/DeviceError.h"

namespace korvan {

SearchAnswer FileServices::FindNormalFile(std::string_view path, Freshness freshness, Site where) {
  const host::Result<host::FoundFile> found = files_.FindFirst(
      path, 0, record_, nullptr, freshness, host::FileSystem::FoundNames::kLeftOut);
  if (!found.ok()) {
    // Only a refusal that is no device error gets past this line, and its reason goes to the
    // caller unchanged with a date of 0.
    if (found.error().device) TranslateDeviceError(found.error(), files_.version(), where);
    return SearchAnswer{found.error().reason, 0};
  }
  return SearchAnswer{0, found.value().dosDate};
}

namespace {

NameAnswer AnswerOf(const host::Result<host::HostEntry>& entry) {
  NameAnswer answer;
  // Both callers deal with device errors first, so an error here leaves the default standing,
  // kNoDirectory.
  if (!entry.ok()) return answer;
  const host::HostEntry& found = entry.value();
  // No last component is left to look for: the path names the directory itself, whose own host
  // path is the answer.
  if (found.name.empty()) {
    answer.standing = NameAnswer::Standing::kThere;
    answer.directory = true;
    answer.hostPath = found.directory;
    return answer;
  }
  // The directory was reached but holds no such entry; hostPath stays empty, so callers must test
  // standing before using it.
  if (!found.hostName) {
    answer.standing = NameAnswer::Standing::kAbsent;
    return answer;
  }
  answer.standing = NameAnswer::Standing::kThere;
  answer.regularFile = found.kind == host::EntryKind::kFile;
  answer.directory = found.kind == host::EntryKind::kDirectory;
  answer.hostPath = found.HostPath();
  return answer;
}

}  // namespace

NameAnswer FileServices::LookAt(std::string_view path, Freshness freshness, Site where) {
  const host::Result<host::HostEntry> entry = files_.Lookup(path, freshness);
  if (!entry.ok() && entry.error().device) {
    TranslateDeviceError(entry.error(), files_.version(), where);
  }
  return AnswerOf(entry);
}

std::optional<NameAnswer> FileServices::LookWithoutFailing(std::string_view path) {
  const host::Result<host::HostEntry> entry = files_.Lookup(path);
  if (!entry.ok() && entry.error().device) return std::nullopt;
  return AnswerOf(entry);
}

std::optional<std::string> FileServices::ForeseeMove(std::string_view path,
                                                     std::string_view directory) {
  const std::optional<NameAnswer> from = LookWithoutFailing(path);
  const std::optional<NameAnswer> into = LookWithoutFailing(directory);
  // The source only has to be there, whereas the target must also be a directory. Both tests come
  // before hostPath is used, since it is filled only for kThere.
  if (!from || !into || from->standing != NameAnswer::Standing::kThere ||
      into->standing != NameAnswer::Standing::kThere || !into->directory) {
    return std::nullopt;
  }
  const host::MoveOutcome outcome = host::ForeseeMove(from->hostPath, into->hostPath);
  if (outcome.moved) return std::nullopt;
  return std::string(host::MoveRefusalText(outcome));
}

bool FileServices::SameContents(const std::string& firstHostPath,
                                const std::string& secondHostPath) const {
  return host::HoldSameContents(firstHostPath, secondHostPath);
}

// The one way to return is a hold that is neither locked by another program nor held by another
// run. Every other outcome reaches the failure at the end, including a refusal that is no device
// error, and the matching note is told first because nothing runs after the failure.
void FileServices::HoldCurrentDirectory(const HoldNotes& notes, Site where) {
  const host::Result<host::DirectoryHold> locked = files_.LockCurrentDirectory();
  if (locked.ok()) {
    const host::DirectoryHold& hold = locked.value();
    if (hold.locked) {
      // Each note is tested before its call: the default HoldNotes has empty functions, and
      // calling an empty std::function throws.
      if (notes.lockedBy) notes.lockedBy(hold.lockedBy);
    } else if (!hold.heldBy) {
      if (hold.takenOver && notes.takenOver) notes.takenOver(*hold.takenOver);
      return;
    } else if (notes.heldBy) {
      notes.heldBy(*hold.heldBy);
    }
  } else if (locked.error().device) {
    TranslateDeviceError(locked.error(), files_.version(), where);
  }
  RaiseFailure(failure::kPermissionDenied, where);
}

bool FileServices::DriveIsSet(char letter) const {
  // Upper case only: 'c' answers false, while 'C' asks for root 2. The test also keeps the index
  // within 0..25.
  if (letter < 'A' || letter > 'Z') return false;
  return files_.drives().Root(letter - 'A').has_value();
}

std::string FileServices::FirstBytes(std::string_view path, std::size_t count) {
  host::Result<host::OpenFile> file =
      files_.Open(path, host::Access::kRead, host::Sharing::kDenyNone);
  if (!file.ok()) return "";
  // The buffer takes the full count at once, however short the file is, so count should stay
  // small.
  std::vector<std::uint8_t> head(count);
  const host::Result<std::size_t> got = file.value().Read(head);
  (void)file.value().Close();
  if (!got.ok()) return "";
  // Cut to what was read: asking 4 bytes of a 3-byte file gives 3, without zero padding. The
  // result of the close does not affect the answer.
  return std::string(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(got.value()));
}

}  // namespace korvan
