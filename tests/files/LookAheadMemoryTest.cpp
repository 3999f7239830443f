// Memory running out as a look ahead starts. This test binary replaces the global
// allocation functions so that, while a test asks for it, the allocations its own thread
// makes fail from a chosen one on, the way an exhausted heap does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "host/files/DirectoryIndex.h"
#include "host/files/LookAhead.h"
#include "host/files/VolumeNames.h"
#include "tests/support/TempDir.h"

namespace {

// While armed, this thread's allocations fail once this many more have been made.
thread_local bool armed = false;
thread_local std::size_t allocationsLeft = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (armed) {
    if (allocationsLeft == 0) throw std::bad_alloc();
    --allocationsLeft;
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace korvan::host {
namespace {

// Whichever allocation fails as a look ahead is made, the look ahead is either not made
// (the failure is the caller's, before any thread runs) or made with the threads that
// did start, and serves its index; the process goes on.
TEST(LookAheadOutOfMemory, AFailedAllocationAtTheStartNeverEndsTheProcess) {
  test::TempDir dir;
  for (int i = 0; i < 520; ++i) dir.Write("F" + std::to_string(1000 + i) + ".ZIP", "x");
  VolumeNames volumes;
  Result<DirectoryIndex> index =
      DirectoryIndex::Read(dir.path().string(), Operation::kSearch, volumes);
  ASSERT_TRUE(index.ok());
  bool madeWithoutFailure = false;
  for (std::size_t succeeding = 0; !madeWithoutFailure; ++succeeding) {
    std::optional<LookAhead> ahead;
    armed = true;
    allocationsLeft = succeeding;
    try {
      ahead.emplace(dir.path().string(), index.value());
    } catch (const std::bad_alloc&) {
    }
    madeWithoutFailure = allocationsLeft > 0;
    armed = false;
    if (!ahead) continue;
    EXPECT_TRUE(ahead->Serves(&index.value())) << succeeding;
  }
}

}  // namespace
}  // namespace korvan::host
