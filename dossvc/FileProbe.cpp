/*
 * Answers questions about a DOS path by one search or by lookups, keeping no state between calls.
 * ProbeFile goes through the normal-file search, while the other routines use LookAt and judge the
 * standing it reports. An entry got from EntryTakingName can be handed to HoldsSameFile, which
 * compares its bytes with another path's file.
 */
#include "dossvc/FileProbe.h"

#include <algorithm>

#include "runtime/names/NameForms.h"

namespace korvan {

ProbeAnswer ProbeFile(FileServices& files, const Text& path, Freshness freshness, Site where) {
  if (path.empty()) return ProbeAnswer{};
  const SearchAnswer found = files.FindNormalFile(path, freshness, where);
  if (found.reason != 0) return ProbeAnswer{static_cast<std::int16_t>(found.reason)};
  // The date packs year, month and day as 7, 4 and 5 bits: 7793 gives 15, 3 and 17, which is 17
  // March 1995.
  return ProbeAnswer{0, static_cast<std::int16_t>(found.dosDate >> 9),
                     static_cast<std::int16_t>((found.dosDate >> 5) & 15),
                     static_cast<std::int16_t>(found.dosDate & 31)};
}

std::optional<NameAnswer> EntryTakingName(FileServices& files, const Text& path,
                                          Freshness freshness, Site where) {
  // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole path is the
  // name.
  const std::size_t cut = path.find_last_of("\\/:") + 1;
  const std::string_view directory = std::string_view(path).substr(0, cut);
  const std::string_view name = std::string_view(path).substr(cut);
  const auto takes = [&](const NameAnswer& entry) {
    // A path that ends in a separator has no last component, so nothing can take its name.
    return entry.standing == NameAnswer::Standing::kThere && !entry.hostPath.empty() &&
           cut < path.size();
  };
  // Only letters from 80h up have spellings of another case: a name without them has
  // its own alone, and the path is that spelling.
  if (std::none_of(name.begin(), name.end(),
                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    NameAnswer entry = files.LookAt(path, freshness, where);
    if (takes(entry)) return entry;
    return std::nullopt;
  }
  std::string spelled;
  for (const std::string& spelling : CaseSpellings(name)) {
    JoinTextsInto(spelled, {directory, spelling}, where);
    NameAnswer entry = files.LookAt(spelled, freshness, where);
    if (takes(entry)) return entry;
  }
  return std::nullopt;
}

bool HoldsSameFile(FileServices& files, const NameAnswer& entry, const Text& path, Site where) {
  // Tested first, so that a directory or fifo is never opened for comparison.
  if (!entry.regularFile) return false;
  const NameAnswer file = files.LookAt(path, Freshness::kChecked, where);
  return file.standing == NameAnswer::Standing::kThere && file.regularFile &&
         files.SameContents(file.hostPath, entry.hostPath);
}

bool NameIsFree(FileServices& files, const Text& path, Site where) {
  return files.LookAt(path, Freshness::kChecked, where).standing == NameAnswer::Standing::kAbsent;
}

}  // namespace korvan
