#pragma once
// The descriptors a run may keep open for its own purposes. A run keeps files open from
// one use to the next where that saves reopening them, so it raises its soft limit on
// descriptors towards the hard one; a program it starts gets the limit the run found.

#include <cstddef>

namespace korvan::host {

// How many descriptors the run may keep open besides those its work needs at a time: a
// quarter of its soft limit, once that is raised (at the first call) as far as the hard
// limit and kWantedDescriptors allow.
std::size_t DescriptorsToKeep();

inline constexpr std::size_t kWantedDescriptors = 16384;

// In a child between its fork and its exec: the soft limit the run found at start, when
// the run raised it. Async-signal-safe.
void PutBackDescriptorLimitInChild();

}  // namespace korvan::host
