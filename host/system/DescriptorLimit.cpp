#include "host/system/DescriptorLimit.h"

#include <sys/resource.h>

#include <atomic>

namespace korvan::host {

namespace {

// The soft limit the run found, once it raised it: written before the first child is
// started, read by a child between its fork and its exec.
constinit struct rlimit foundLimit {};
constinit std::atomic<bool> limitRaised = false;

std::size_t SettleLimit() {
  struct rlimit found {};
  if (::getrlimit(RLIMIT_NOFILE, &found) != 0) return 0;
  struct rlimit wanted = found;
  if (found.rlim_cur != RLIM_INFINITY && found.rlim_cur < kWantedDescriptors) {
    wanted.rlim_cur = found.rlim_max == RLIM_INFINITY || found.rlim_max > kWantedDescriptors
                          ? kWantedDescriptors
                          : found.rlim_max;
    if (wanted.rlim_cur != found.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &wanted) == 0) {
      foundLimit = found;
      limitRaised.store(true);
    } else {
      wanted = found;
    }
  }
  const rlim_t usable = wanted.rlim_cur == RLIM_INFINITY ? kWantedDescriptors : wanted.rlim_cur;
  return static_cast<std::size_t>(usable / 4);
}

}  // namespace

std::size_t DescriptorsToKeep() {
  static const std::size_t kept = SettleLimit();
  return kept;
}

void PutBackDescriptorLimitInChild() {
  if (limitRaised.load()) ::setrlimit(RLIMIT_NOFILE, &foundLimit);
}

}  // namespace korvan::host
