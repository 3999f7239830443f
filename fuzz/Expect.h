#pragma once
// The checks of a harness. A broken expectation is printed and the process aborts, which
// the fuzzer records as a crash and saves the input that led to it.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace korvan::fuzz {

inline void Expect(bool holds, std::string_view expectation) {
  if (holds) return;
  std::fprintf(stderr, "broken expectation: %.*s\n", static_cast<int>(expectation.size()),
               expectation.data());
  std::abort();
}

}  // namespace korvan::fuzz
