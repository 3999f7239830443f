#include "command/MoveGroup.h"

#include <algorithm>

#include "host/files/DosName.h"

namespace korvan::command {

namespace {

// The directories a DOS path passes through, without its drive, folded as the volumes
// fold names.
void AddWords(std::string_view dosPath, std::vector<std::string>& words) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
  while (!dosPath.empty()) {
    const std::size_t end = dosPath.find('\\');
    const std::string_view word = dosPath.substr(0, end);
    if (!word.empty()) words.push_back(host::FoldCodePageCase(word));
    if (end == std::string_view::npos) break;
    dosPath.remove_prefix(end + 1);
  }
}

// A name in a directory, as a key of one set.
std::string NameKey(const Identity& directory, const std::string& name) {
  std::string key = std::to_string(directory.first);
  key += ':';
  key += std::to_string(directory.second);
  key += '/';
  key += name;
  return key;
}

}  // namespace

GroupKeys KeysOfMove(Identity file, Identity from, Identity to, std::string fromPath,
                     const MoveLineNames& names) {
  GroupKeys keys{file, from, to, std::move(fromPath), {}, {}};
  const std::string_view named = names.source.substr(names.source.find_last_of("\\:") + 1);
  keys.movedNames = {host::FoldCodePageCase(names.dosName),
                     host::FoldCodePageCase(host::LookupForm(named)),
                     host::FoldCodePageCase(names.toName), host::FoldCodePageCase(names.fromName)};
  std::sort(keys.movedNames.begin(), keys.movedNames.end());
  keys.movedNames.erase(std::unique(keys.movedNames.begin(), keys.movedNames.end()),
                        keys.movedNames.end());
  AddWords(host::DosDirectoryPart(names.source), keys.pathWords);
  AddWords(names.destination, keys.pathWords);
  return keys;
}

bool MoveGroup::Joins(const GroupKeys& line) const {
  if (lines_ >= kMostLines) return false;
  if (toDirectories_.contains(line.from) || fromDirectories_.contains(line.to)) return false;
  if (files_.contains(line.file) || fromPaths_.contains(line.fromPath)) return false;
  for (const std::string& name : line.movedNames) {
    if (namesTaken_.contains(NameKey(line.from, name)) ||
        namesTaken_.contains(NameKey(line.to, name)) || pathWords_.contains(name)) {
      return false;
    }
  }
  for (const std::string& word : line.pathWords) {
    if (movedNames_.contains(word)) return false;
  }
  return true;
}

std::size_t MoveGroup::Add(const GroupKeys& line) {
  ++lines_;
  fromDirectories_.insert(line.from);
  toDirectories_.insert(line.to);
  files_.insert(line.file);
  fromPaths_.insert(line.fromPath);
  for (const std::string& name : line.movedNames) {
    namesTaken_.insert(NameKey(line.from, name));
    namesTaken_.insert(NameKey(line.to, name));
    movedNames_.insert(name);
  }
  pathWords_.insert(line.pathWords.begin(), line.pathWords.end());
  return laneOf_.try_emplace(line.to, laneOf_.size()).first->second;
}

void MoveGroup::Clear() {
  lines_ = 0;
  fromDirectories_.clear();
  toDirectories_.clear();
  files_.clear();
  fromPaths_.clear();
  namesTaken_.clear();
  movedNames_.clear();
  pathWords_.clear();
  laneOf_.clear();
}

}  // namespace korvan::command
