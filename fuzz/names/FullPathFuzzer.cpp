// Fuzzing MakeFullPath. The first three bytes set up the drives (HeaderDrives); the rest
// is the name. A failure is a normal outcome when it is 64 "Bad file name" or, exactly
// when a relative name is on a drive that does not exist, 68 "Device unavailable". A
// full path is checked for its shape, for not depending on the case of the name, for
// being its own full path, and for how "." and ".." after the name change it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/Expect.h"
#include "fuzz/names/ForeseenPath.h"
#include "fuzz/names/HeaderDrives.h"
#include "fuzz/names/PathShape.h"
#include "runtime/names/FullPath.h"

namespace korvan::fuzz {
namespace {

using Outcome = std::variant<FullPath, int>;  // the full path, or the failure number

Outcome Make(std::string_view name, const DriveQuery& drives) {
  try {
    return MakeFullPath(name, drives);
  } catch (const Failure& failure) {
    return failure.number;
  }
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':';
}

// The name needs the current directory of its drive: it does not begin with a separator
// after the drive.
bool IsRelative(std::string_view name) {
  if (HasDrive(name)) name.remove_prefix(2);
  return name.empty() || (name.front() != '\\' && name.front() != '/');
}

bool DriveExists(std::string_view name, const HeaderDrives& drives) {
  if (!HasDrive(name)) return true;
  const char letter = Upper(name[0]);
  return letter >= 'A' && letter <= 'Z' && drives.Exists(letter - 'A');
}

void CheckShape(const FullPath& full, std::string_view name, const HeaderDrives& drives) {
  const std::string_view path = full.path;
  Expect(path.size() <= kMaxFullPathLength, "a full path holds at most 129 characters");
  Expect(path.size() >= 3, "a full path holds at least the drive, a colon and a separator");
  const char drive =
      HasDrive(name) ? Upper(name[0]) : static_cast<char>('A' + drives.CurrentDrive());
  Expect(path[0] == drive, "a full path begins with the name's drive or the current one");
  Expect(path[1] == ':', "the drive letter is followed by a colon");
  Expect(path[2] == '\\' || path[2] == '/', "the colon is followed by the root's separator");
  for (const char c : path.substr(2)) {
    Expect(MayStandInFullPath(c), "a full path holds no small letter and no forbidden character");
  }
  std::size_t start = 3;
  for (;;) {
    const std::size_t end = path.find_first_of("\\/", start);
    Expect(IsEightDotThree(path.substr(start, end - start)),
           "every component is empty or an 8.3 name, never \".\" or \"..\"");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  Expect(full.isPattern == LastComponentIsPattern(path),
         "the pattern mark is set exactly when the last component holds * or ?");
}

// After a name whose full path ends in a component, "\." names the same place and "\.."
// the directory that holds it (while the longer name still fits the limit on the way).
void CheckDotComponents(std::string_view name, std::string_view path, const HeaderDrives& drives) {
  if (path.back() == '\\' || path.back() == '/') return;
  if (path.size() + 3 > kMaxFullPathLength) return;
  const Outcome same = Make(std::string(name) + "\\.", drives);
  Expect(std::holds_alternative<FullPath>(same) && std::get<FullPath>(same).path == path,
         "a \".\" component after a name names the same place");
  const std::size_t last = path.find_last_of("\\/");
  const std::string_view parent = path.substr(0, last == 2 ? 3 : last);
  const Outcome up = Make(std::string(name) + "\\..", drives);
  Expect(std::holds_alternative<FullPath>(up) && std::get<FullPath>(up).path == parent,
         "a \"..\" component after a name names the directory that holds it");
}

void CheckName(std::string_view name, const HeaderDrives& drives) {
  const Outcome outcome = Make(name, drives);

  std::string upper(name);
  for (char& c : upper) c = Upper(c);
  const Outcome upperOutcome = Make(upper, drives);
  Expect(outcome.index() == upperOutcome.index(), "the case of the name does not matter");

  const std::optional<std::string> foreseen = ForeseePlainPath(name, drives);
  const bool needsMissingDrive = IsRelative(name) && !DriveExists(name, drives);
  if (const int* number = std::get_if<int>(&outcome)) {
    Expect(*number == failure::kBadFileName || *number == failure::kDeviceUnavailable,
           "MakeFullPath fails only with 64 or 68");
    Expect((*number == failure::kDeviceUnavailable) == needsMissingDrive,
           "68 exactly when a relative name is on a drive that does not exist");
    Expect(*number == std::get<int>(upperOutcome), "the case of the name does not matter");
    Expect(!foreseen || foreseen->size() > kMaxFullPathLength,
           "a plain name fails only when its full path is too long");
    return;
  }

  const FullPath& full = std::get<FullPath>(outcome);
  Expect(!needsMissingDrive, "a relative name on a drive that does not exist fails with 68");
  CheckShape(full, name, drives);
  Expect(full.path == std::get<FullPath>(upperOutcome).path,
         "the case of the name does not matter");
  if (foreseen) Expect(full.path == *foreseen, "a plain name keeps its characters, in capitals");
  CheckDotComponents(name, full.path, drives);

  const Outcome again = Make(full.path, drives);
  Expect(std::holds_alternative<FullPath>(again), "a full path is a name that does not fail");
  const FullPath& same = std::get<FullPath>(again);
  Expect(same.path == full.path && same.isPattern == full.isPattern,
         "a full path is its own full path");
}

}  // namespace
}  // namespace korvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvan::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < kHeaderLength) return 0;
  const HeaderDrives drives(input.substr(0, kHeaderLength));
  CheckName(input.substr(kHeaderLength), drives);
  return 0;
}
