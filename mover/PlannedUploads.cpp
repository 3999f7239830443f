/*
 * An open-addressed hash table with linear probing: the hash masked to the table's size picks the
 * first slot, and lookup and insertion both step on from there, wrapping round, until a tag of 0.
 * Entries are not removed, so that empty slot proves a name absent.
 */
#include "mover/PlannedUploads.h"

#include <functional>
#include <utility>

namespace korvan {

std::uint64_t PlannedUploads::Hash(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

static std::uint32_t TagOf(std::uint64_t hash) {
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  return tag == 0 ? 1 : tag;
}

std::optional<std::size_t> PlannedUploads::Find(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t hash = Hash(name);
  const std::uint32_t tag = TagOf(hash);
  const std::size_t mask = slots_.size() - 1;
  // Add leaves at least half the slots empty, so the walk ends.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.tag == 0) return std::nullopt;
    if (slot.tag == tag && names_[slot.entry] == name) return places_[slot.entry];
  }
}

void PlannedUploads::Add(std::string name, std::size_t place) {
  // Grown before the slot is sought: in 64 slots the 33rd name gives 33 * 2 = 66 and doubles them
  // to 128.
  if ((names_.size() + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t hash = Hash(name);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].tag != 0) i = (i + 1) & mask;
  slots_[i] = {TagOf(hash), static_cast<std::uint32_t>(names_.size())};
  names_.push_back(std::move(name));
  places_.push_back(place);
}

void PlannedUploads::Grow() {
  std::vector<Slot> grown(slots_.empty() ? 64 : slots_.size() * 2);
  const std::size_t mask = grown.size() - 1;
  for (std::uint32_t entry = 0; entry < names_.size(); ++entry) {
    const std::uint64_t hash = Hash(names_[entry]);
    std::size_t i = hash & mask;
    while (grown[i].tag != 0) i = (i + 1) & mask;
    grown[i] = {TagOf(hash), entry};
  }
  slots_ = std::move(grown);
}

}  // namespace korvan
