/*
 * Turns errno values and conditions the host finds itself into one of two kinds of error: a DOS
 * reason with an extended code, or a device error. The same errno can give different results
 * depending on the operation and on where the failing name stands. Searches are sorted out first,
 * then a common table is consulted, and what neither of them answers becomes a general failure of
 * the device. Nothing is kept between calls.
 */
#include "host/files/ErrnoTable.h"

#include <cerrno>

namespace korvan::host {

namespace {

// An extendedCode of 0 means that there is no finer code, and the reason then serves as the
// extended code as well.
HostError Reason(std::uint8_t code, int errorNumber, Operation operation,
                 std::uint8_t extendedCode = 0) {
  HostError error;
  error.reason = code;
  error.extended = extendedCode != 0 ? extendedCode : code;
  error.errorNumber = errorNumber;
  error.operation = OperationName(operation);
  return error;
}

// Leaves reason as HostError sets it up and fills device instead; the extended code is the device
// code counted from a fixed base.
HostError Device(std::uint8_t code, bool onDisk, int errorNumber, Operation operation) {
  HostError error;
  error.extended = static_cast<std::uint8_t>(extended::kDeviceErrorBase + code);
  error.device = DeviceError{code, onDisk};
  error.errorNumber = errorNumber;
  error.operation = OperationName(operation);
  return error;
}

// Decides only what EROFS means. Writing to an open handle and truncating are not counted, so
// EROFS from them ends as a general failure; a move has its own answer in the table.
bool Writes(Operation operation) {
  return operation == Operation::kOpenForWriting || operation == Operation::kCreate ||
         operation == Operation::kDelete;
}

}  // namespace

HostError ErrorFromErrno(int errorNumber, Operation operation, Place place) {
  // The place changes just two things: this flag of device errors, and whether ENOENT means the
  // path or the file.
  const bool onDisk = place != Place::kCharacterDevice;
  // A directory the host cannot read is no answer to a search: were it taken for a
  // missing file, a run would end with nothing to do. Refused, it is a disk that cannot
  // be written; out of descriptors or memory, a general failure.
  if (operation == Operation::kSearch) {
    switch (errorNumber) {
      case EACCES:
      case EPERM:
        return Device(device::kWriteProtected, onDisk, errorNumber, operation);
      case EMFILE:
      case ENFILE:
        return Device(device::kGeneralFailure, onDisk, errorNumber, operation);
      // Other values, ENOENT and ENOTDIR among them, mean the same for a search as for the rest
      // and go on to the common table.
      default:
        break;
    }
  }
  // A case that does not fit the operation breaks out of the switch and so reaches the general
  // failure at the end.
  switch (errorNumber) {
    case ENOENT:
      return Reason(place == Place::kOnTheWay ? reason::kPathNotFound : reason::kFileNotFound,
                    errorNumber, operation);
    case ENOTDIR:
      return Reason(reason::kPathNotFound, errorNumber, operation);
    case EACCES:
    case EPERM:
    case EISDIR:
      return Reason(reason::kAccessDenied, errorNumber, operation);
    // A running program's file refuses a move as a matter of access; for other operations this is
    // a general failure.
    case ETXTBSY:
      if (operation == Operation::kMove) {
        return Reason(reason::kAccessDenied, errorNumber, operation);
      }
      break;
    case EEXIST:
    case ENOTEMPTY:
      // A move never replaces what stands under its new name.
      if (operation == Operation::kMove) {
        return Reason(reason::kAccessDenied, errorNumber, operation, extended::kFileExists);
      }
      // A create that meets an existing name is denied with no finer code, unlike a move, which
      // also says that the file exists. ENOTEMPTY has no meaning for a create and falls through to
      // the general failure.
      if (operation == Operation::kCreate && errorNumber == EEXIST) {
        return Reason(reason::kAccessDenied, errorNumber, operation);
      }
      break;
    case EMFILE:
    case ENFILE:
      return Reason(reason::kTooManyOpenFiles, errorNumber, operation);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // A full disk does not become a device error for a move or a create: both are denied, and
      // the extended code tells the cause. For a create, EFBIG is left out and ends as a general
      // failure. A write gets a general failure here too, so a caller that wants a short write has
      // to ask EndsWriteShort first.
      if (operation == Operation::kMove) {
        return Reason(reason::kAccessDenied, errorNumber, operation, extended::kDiskFull);
      }
      if (operation == Operation::kCreate && errorNumber != EFBIG) {
        return Reason(reason::kAccessDenied, errorNumber, operation, extended::kNoDirectoryEntry);
      }
      break;
    case EROFS:
      if (Writes(operation)) {
        return Device(device::kWriteProtected, onDisk, errorNumber, operation);
      }
      if (operation == Operation::kMove) {
        return Reason(reason::kAccessDenied, errorNumber, operation);
      }
      break;
    case EWOULDBLOCK:
      // A lock attempt that does not wait reports a lock held elsewhere with this value, hence the
      // sharing violation.
      if (operation == Operation::kLock || operation == Operation::kMove) {
        return Reason(reason::kAccessDenied, errorNumber, operation, extended::kSharingViolation);
      }
      break;
    default:
      break;
  }
  // EIO and everything not expected: a general failure of the device.
  return Device(device::kGeneralFailure, onDisk, errorNumber, operation);
}

bool EndsWriteShort(int errorNumber) {
  return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG;
}

HostError ErrorFromCondition(Condition condition, Operation operation) {
  // The error number is 0 in all of these, since no system call failed. An unmapped letter counts
  // as a missing path, while a letter mapped to an unusable directory is a drive that is not
  // ready, a device error on a disk.
  switch (condition) {
    case Condition::kNameNotFound:
      return Reason(reason::kFileNotFound, 0, operation);
    case Condition::kPathNotFound:
    case Condition::kNoSuchDrive:
    case Condition::kNotADosName:
      return Reason(reason::kPathNotFound, 0, operation);
    case Condition::kDriveNotReady:
      return Device(device::kNotReady, true, 0, operation);
    case Condition::kReadOnly:
    case Condition::kNotAFile:
    case Condition::kUnprovided:
      return Reason(reason::kAccessDenied, 0, operation);
    case Condition::kNoMoreFiles:
      return Reason(reason::kNoMoreFiles, 0, operation);
  }
  // Reached only by a value outside the enumeration, as each condition returns above.
  return Device(device::kGeneralFailure, true, 0, operation);
}

std::string_view OperationName(Operation operation) {
  // The texts are string literals, which live as long as the program, so an error may hold on to
  // the view.
  switch (operation) {
    case Operation::kOpen:
      return "open";
    case Operation::kOpenForWriting:
      return "open for writing";
    case Operation::kCreate:
      return "create";
    case Operation::kRead:
      return "read";
    case Operation::kWrite:
      return "write";
    case Operation::kTruncate:
      return "truncate";
    case Operation::kSeek:
      return "seek";
    case Operation::kClose:
      return "close";
    case Operation::kDelete:
      return "delete";
    case Operation::kLock:
      return "lock";
    case Operation::kSearch:
      return "search";
    case Operation::kMove:
      return "move";
  }
  return "file service";
}

}  // namespace korvan::host
