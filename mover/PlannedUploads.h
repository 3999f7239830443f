#pragma once
// The uploads the scan has planned to move, by the name the upload directory finds each
// by: one look per found entry, on a board of a hundred thousand of them. The names sit
// in one table of their hashes, each slot naming its upload's place in the list of moves;
// a hash that matches is checked against the name itself, so two names never pass for
// each other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

class PlannedUploads {
 public:
  // The place in the list of moves of the upload planned under name, if one is.
  std::optional<std::size_t> Find(std::string_view name) const;
  bool contains(std::string_view name) const { return Find(name).has_value(); }
  // Notes the upload planned under name at place (a name not planned yet).
  void Add(std::string name, std::size_t place);
  std::size_t size() const { return names_.size(); }

 private:
  struct Slot {
    std::uint32_t tag = 0;    // the hash's upper half; a used slot's is never 0
    std::uint32_t entry = 0;  // into names_ and places_
  };
  static std::uint64_t Hash(std::string_view name);
  void Grow();

  std::vector<Slot> slots_;  // a power of two, at most half used
  std::vector<std::string> names_;
  std::vector<std::size_t> places_;
};

}  // namespace korvan
