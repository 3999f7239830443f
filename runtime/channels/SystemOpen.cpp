// The system open of a channel and the failure each refusal gives, by the channel's mode;
// and the same told beforehand, without opening, creating or locking anything: the host
// foresees each call, and its refusals go the same way.

#include "runtime/channels/ChannelTable.h"
#include "runtime/channels/HostRefusal.h"
#include "runtime/failure/DeviceError.h"

namespace korvan {

namespace {

enum class Stage {
  kFirst,        // the open of an existing file
  kAfterCreate,  // the open again after the file was created
  kWriteOnly,    // an append's second try, with write access only
};

class SystemOpener {
 public:
  SystemOpener(host::FileSystem& files, const Text& path, ChannelMode mode, host::Access access,
               host::Sharing sharing, host::Links links, Site where, bool foresee = false)
      : files_(files),
        path_(path),
        mode_(mode),
        access_(access),
        sharing_(sharing),
        links_(links),
        where_(where),
        foresee_(foresee) {}

  host::OpenFile Open() {
    host::Result<host::OpenFile> opened = HostOpen(access_);
    if (opened.ok()) return std::move(opened.value());
    return Refused(opened.error(), Stage::kFirst);
  }

  // What a foreseen open would have opened.
  host::DeviceInformation foreseen() const { return foreseen_; }

 private:
  bool input() const { return mode_ == ChannelMode::kInput; }
  bool append() const { return mode_ == ChannelMode::kAppend; }
  [[noreturn]] void Raise(int number) const { RaiseFailure(number, where_); }

  // The host's open, or what it would meet: a foreseen open that would succeed answers a
  // handle that holds nothing.
  host::Result<host::OpenFile> HostOpen(host::Access access) {
    if (!foresee_) return files_.Open(path_, access, sharing_, links_);
    host::Result<host::DeviceInformation> met = files_.ForeseeOpen(path_, access, sharing_, links_);
    if (const host::HostError* error = met.failed()) return *error;
    foreseen_ = met.value();
    return host::OpenFile();
  }
  host::Result<host::OpenFile> HostCreate() {
    if (!foresee_) return files_.Create(path_);
    const host::Status met = files_.ForeseeCreate(path_);
    if (const host::HostError* error = met.failed()) return *error;
    return host::OpenFile();
  }

  host::OpenFile Refused(const host::HostError& error, Stage stage) {
    if (error.device) TranslateDeviceError(error, files_.version(), where_);
    switch (error.reason) {
      case host::reason::kPathNotFound:
        if (stage != Stage::kAfterCreate) Raise(failure::kPathNotFound);
        break;
      case host::reason::kFileNotFound:
        if (input() || stage == Stage::kAfterCreate) Raise(failure::kFileNotFound);
        return Create();
      case host::reason::kAccessDenied:
        if (append() && stage != Stage::kWriteOnly) return WriteOnlyRetry();
        Raise(AccessRefusal(error, files_.version()));
      default:
        break;
    }
    Raise(input()    ? failure::kFileNotFound
          : append() ? failure::kPathFileAccess
                     : failure::kTooManyFiles);
  }

  // A new file with normal attributes, closed at once and opened again as asked.
  host::OpenFile Create() {
    // Found missing once more after a create: it does not stay.
    if (created_) Raise(failure::kFileNotFound);
    created_ = true;
    host::Result<host::OpenFile> created = HostCreate();
    if (!created.ok()) {
      const host::HostError& error = created.error();
      if (error.device) TranslateDeviceError(error, files_.version(), where_);
      if (error.reason == host::reason::kAccessDenied) {
        const std::optional<std::uint8_t> extended = files_.ExtendedError(error);
        const bool noEntry = !extended || *extended == host::extended::kNoDirectoryEntry;
        Raise(noEntry ? failure::kTooManyFiles : failure::kPathFileAccess);
      }
      if (error.reason == host::reason::kFileNotFound) Raise(failure::kFileNotFound);
      Raise(append() ? failure::kPathFileAccess : failure::kTooManyFiles);
    }
    const host::Status closed = created.value().Close();
    if (!closed.ok()) RaiseRefusal(closed.error(), files_.version(), false, where_);
    // A file just made opens as asked: there is nothing more to foresee.
    if (foresee_) return host::OpenFile();
    host::Result<host::OpenFile> opened = HostOpen(access_);
    if (opened.ok()) return std::move(opened.value());
    return Refused(opened.error(), Stage::kAfterCreate);
  }

  // An append refused read and write access: a file that write access alone opens is
  // still no file to append to.
  host::OpenFile WriteOnlyRetry() {
    host::Result<host::OpenFile> opened = HostOpen(host::Access::kWrite);
    if (opened.ok()) {
      (void)opened.value().Close();
      Raise(failure::kPathFileAccess);
    }
    return Refused(opened.error(), Stage::kWriteOnly);
  }

  host::FileSystem& files_;
  const Text& path_;
  ChannelMode mode_;
  host::Access access_;
  host::Sharing sharing_;
  host::Links links_;
  Site where_;
  bool foresee_;
  host::DeviceInformation foreseen_;
  bool created_ = false;
};

}  // namespace

host::OpenFile ChannelTable::SystemOpen(const Text& fullPath, ChannelMode mode, host::Access access,
                                        host::Sharing sharing, host::Links links, Site where) {
  return SystemOpener(files_, fullPath, mode, access, sharing, links, where).Open();
}

host::DeviceInformation ChannelTable::SystemForesee(const Text& fullPath, ChannelMode mode,
                                                    host::Access access, host::Sharing sharing,
                                                    host::Links links, Site where) {
  SystemOpener opener(files_, fullPath, mode, access, sharing, links, where, true);
  (void)opener.Open();
  return opener.foreseen();
}

}  // namespace korvan
