#pragma once
// The one place where host results become DOS reasons and device errors.

#include "host/files/HostError.h"

namespace korvan::host {

enum class Operation {
  kOpen,            // an open for reading
  kOpenForWriting,  // an open for writing or reading and writing
  kCreate,
  kRead,
  kWrite,
  kTruncate,  // a write of zero bytes
  kSeek,
  kClose,
  kDelete,
  kLock,    // taking the sharing lock at open
  kSearch,  // a directory search, or reading a directory on the way
  kMove,    // moving a file: a rename, a link, or a copy and the removal of its source
};

// What the failing name or handle is.
enum class Place {
  kName,             // the name itself, in a directory that exists
  kOnTheWay,         // a directory on the way to the name
  kCharacterDevice,  // a character device: its device errors are not on a disk
};

// The meaning of errno for the operation.
HostError ErrorFromErrno(int errorNumber, Operation operation, Place place = Place::kName);

// For a write: ENOSPC, EDQUOT and EFBIG are no error but the end of a short write, which
// leaves fewer bytes written than asked (the file system is full).
bool EndsWriteShort(int errorNumber);

// Conditions the host finds itself, without an errno (from a directory index, say).
enum class Condition {
  kNameNotFound,   // the directory holds no entry of the name
  kPathNotFound,   // a directory on the way is missing or is no directory
  kNoSuchDrive,    // a drive letter with no mapping
  kDriveNotReady,  // a drive mapped to a missing directory or to a non-directory
  kReadOnly,       // the read-only attribute refuses a write or a delete
  kNotAFile,       // a directory, fifo or socket where a file was asked for
  kUnprovided,     // a DOS device name that the host does not provide
  kNotADosName,    // a name to create that holds a byte DOS names may not hold
  kNoMoreFiles,    // a search that has nothing (more) to give
};

HostError ErrorFromCondition(Condition condition, Operation operation);

// The text of an operation, as a HostError names it.
std::string_view OperationName(Operation operation);

}  // namespace korvan::host
