#include "runtime/names/FullPath.h"

#include <algorithm>
#include <array>

#include "host/text/Ascii.h"

namespace korvan {
namespace {

constexpr std::size_t kMaxBaseLength = 8;
constexpr std::size_t kMaxExtensionLength = 3;
// Every full path begins "X:" followed by the root's separator.
constexpr std::size_t kRootSeparator = 2;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Looked up in a table: a path's every character is.
constexpr auto kForbidden = [] {
  std::array<bool, 256> forbidden{};
  for (int c = 0; c < 0x20; ++c) forbidden[static_cast<std::size_t>(c)] = true;
  for (const char c : std::string_view("\"+,:;<=>[]|")) {
    forbidden[static_cast<unsigned char>(c)] = true;
  }
  return forbidden;
}();

bool IsForbidden(char c) {
  return kForbidden[static_cast<unsigned char>(c)];
}

// Builds the path from left to right, one character of the name at a time. The current
// component is the part of the path after componentStart_.
class PathBuilder {
 public:
  PathBuilder(Text start, Site where) : path_(std::move(start)), where_(where) {
    if (path_.size() > kMaxFullPathLength) RaiseFailure(failure::kBadFileName, where_);
    componentStart_ = path_.size();
  }

  void Take(char c) {
    c = host::AsciiUpper(c);
    if (IsForbidden(c)) RaiseFailure(failure::kBadFileName, where_);
    if (IsSeparator(c)) {
      if (dots_ > 0) {
        // The separator that ended "." or ".." goes with it; the one before stays.
        FoldDotComponent();
      } else {
        Append(c);
      }
      StartComponent();
    } else if (c == '.') {
      TakeDot();
    } else if (dots_ > 0) {
      RaiseFailure(failure::kBadFileName, where_);
    } else if (inExtension_) {
      if (extensionLength_ < kMaxExtensionLength) {
        Append(c);
        ++extensionLength_;
      }
    } else if (baseLength_ == kMaxBaseLength) {
      Append('.');
      Append(c);
      inExtension_ = true;
      extensionLength_ = 1;
    } else {
      Append(c);
      ++baseLength_;
    }
  }

  FullPath Finish() {
    if (dots_ > 0) {
      FoldDotComponent();
      // "A\." is the directory A itself, not "A\"; the root keeps its separator.
      if (path_.size() - 1 > kRootSeparator) path_.pop_back();
    }
    std::size_t lastStart = path_.size();
    while (lastStart > 0 && !IsSeparator(path_[lastStart - 1])) --lastStart;
    const bool isPattern = std::any_of(path_.begin() + static_cast<std::ptrdiff_t>(lastStart),
                                       path_.end(), [](char c) { return c == '*' || c == '?'; });
    return FullPath{std::move(path_), isPattern};
  }

 private:
  void TakeDot() {
    const bool componentEmpty = path_.size() == componentStart_;
    if (componentEmpty || dots_ == 1) {
      ++dots_;
    } else if (dots_ == 2 || inExtension_) {
      RaiseFailure(failure::kBadFileName, where_);
    } else {
      inExtension_ = true;
    }
    Append('.');
  }

  void Append(char c) {
    if (path_.size() == kMaxFullPathLength) RaiseFailure(failure::kBadFileName, where_);
    path_.push_back(c);
  }

  void StartComponent() {
    componentStart_ = path_.size();
    baseLength_ = 0;
    extensionLength_ = 0;
    inExtension_ = false;
    dots_ = 0;
  }

  // Removes "." from the path, or ".." together with the component before it. The path
  // is left ending in the separator before what was removed.
  void FoldDotComponent() {
    path_.resize(componentStart_);
    if (dots_ == 2) {
      const std::size_t separatorBefore = componentStart_ - 1;
      if (separatorBefore == kRootSeparator) RaiseFailure(failure::kBadFileName, where_);
      path_.resize(path_.find_last_of("\\/", separatorBefore - 1) + 1);
    }
  }

  Text path_;
  Site where_;
  std::size_t componentStart_ = 0;
  std::size_t baseLength_ = 0;
  std::size_t extensionLength_ = 0;
  bool inExtension_ = false;
  int dots_ = 0;  // 1 or 2 while the component is "." or ".."
};

// The drive number of a drive letter, or nothing for a character that names no drive.
std::optional<int> DriveNumber(char letter) {
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return letter - 'A';
}

}  // namespace

FullPath MakeFullPath(std::string_view name, const DriveQuery& drives, Site where) {
  Text start;
  std::optional<int> drive;
  if (name.size() >= 2 && name[1] == ':') {
    start.push_back(host::AsciiUpper(name[0]));
    drive = DriveNumber(start.front());
    name.remove_prefix(2);
  } else {
    drive = drives.CurrentDrive();
    start.push_back(static_cast<char>('A' + *drive));
  }
  start.push_back(':');

  if (name.empty() || !IsSeparator(name.front())) {
    std::optional<std::string> directory;
    if (drive) directory = drives.CurrentDirectory(*drive);
    if (!directory) RaiseFailure(failure::kDeviceUnavailable, where);
    start.push_back('\\');
    start += *directory;
    if (start.back() != '\\') start.push_back('\\');
  }

  PathBuilder builder(std::move(start), where);
  for (char c : name) builder.Take(c);
  return builder.Finish();
}

}  // namespace korvan
