#pragma once
// What a directory search finds, and the state it keeps from find first to its last
// find next.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvan::host {

// An entry a search matched: its host spelling and the name DOS sees for it.
struct MatchedName {
  std::string hostName;
  std::string dosName;
};

// One entry that a directory search found.
struct FoundFile {
  std::string name;      // the name as DOS sees it (code page 437), in the host's case
  std::string hostName;  // the host's spelling
  std::uint8_t attributes = 0;
  std::uint16_t dosDate = 0;
  std::uint16_t dosTime = 0;
  std::int64_t size = 0;
};

// The state of one search, from find first to its last find next.
struct SearchRecord {
  std::string directory;           // host path
  std::vector<MatchedName> names;  // the candidates, in byte order of host names
  std::size_t next = 0;
  std::uint8_t attributes = 0;
};

}  // namespace korvan::host
