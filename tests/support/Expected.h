#pragma once
// What tests expect of korvan over and over: its banner, and the number of the failure
// an operation raises.

#include <string>

#include "runtime/failure/Failure.h"

namespace korvan::test {

inline const std::string kBanner =
    "KORVAN V.05        Moves waiting uploads into their file areas         4 JUN 95";

// The number of the failure the operation raises, 0 when it raises none; labelled, when
// given, tells whether the failure belongs to a step.
template <typename Operation>
int FailureOf(Operation&& operation, bool* labelled = nullptr) {
  try {
    operation();
  } catch (const Failure& failure) {
    if (labelled != nullptr) *labelled = failure.labelled;
    return failure.number;
  }
  return 0;
}

}  // namespace korvan::test
