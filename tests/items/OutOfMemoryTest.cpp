// Memory running out while an item is read. This test binary replaces the global
// allocation functions so that, while a test asks for it, every large allocation fails
// the way an exhausted heap does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "runtime/items/ItemInput.h"
#include "tests/items/ByteString.h"

namespace {

// Allocations of this many bytes and more fail; 0 lets every allocation through.
std::size_t failingAllocationSize = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (failingAllocationSize != 0 && size >= failingAllocationSize) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace korvan {
namespace {

using test::ByteString;
using test::FailureOf;

class LargeAllocationsFail {
 public:
  LargeAllocationsFail() { failingAllocationSize = 1024; }
  ~LargeAllocationsFail() { failingAllocationSize = 0; }
  LargeAllocationsFail(const LargeAllocationsFail&) = delete;
  LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;
};

TEST(ItemInputOutOfMemory, CollectingALongItemIsFailure14) {
  ByteString text(std::string(5000, 'a') + "\r\n");
  ByteString number(std::string(5000, '1') + "\r\n");
  int textFailure = 0;
  int numberFailure = 0;
  {
    LargeAllocationsFail exhausted;
    textFailure = FailureOf([&] { ReadTextItem(text); });
    numberFailure = FailureOf([&] { ReadIntegerItem(number); });
  }
  EXPECT_EQ(textFailure, 14);
  EXPECT_EQ(numberFailure, 14);
}

TEST(ItemInputOutOfMemory, ParsingALongNumberIsFailure14) {
  const std::string digits = "0." + std::string(5000, '0') + "1";
  int parseFailure = 0;
  {
    LargeAllocationsFail exhausted;
    parseFailure = FailureOf([&] { ParseNumber(digits); });
  }
  EXPECT_EQ(parseFailure, 14);
  EXPECT_EQ(ParseNumber(digits), 0) << "with memory to spare it reads";
}

}  // namespace
}  // namespace korvan
