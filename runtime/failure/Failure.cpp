/*
 * Throws numbered failures and fatal conditions as exceptions, copying the message text into the
 * latter.
 */
#include "runtime/failure/Failure.h"

namespace korvan {

void RaiseFailure(int number, Site where) {
  throw Failure{number, true, where};
}

void RaiseUnlabelledFailure(int number, Site where) {
  throw Failure{number, false, where};
}

void RaiseFatal(std::string_view message) {
  throw FatalCondition{std::string(message)};
}

}  // namespace korvan
