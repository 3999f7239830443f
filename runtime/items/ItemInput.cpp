/*
 * Reads one variable per call in two stages: ScanItem takes the item and its separator off the
 * source, then the collected bytes become text or an integer.
 */
#include "runtime/items/ItemInput.h"

#include <new>

#include "runtime/items/ScanItem.h"
#include "runtime/items/TextItemValue.h"

namespace korvan {

Text ReadTextItem(ItemByteSource& source, Site where) {
  const Text item = ScanItem(source, ItemKind::kText, where);
  try {
    return TextItemValue(item);
  } catch (const std::bad_alloc&) {
    RaiseFailure(failure::kOutOfStringSpace, where);
  }
}

std::int16_t ReadIntegerItem(ItemByteSource& source, Site where) {
  return ParseNumber(ScanItem(source, ItemKind::kNumber, where), where);
}

}  // namespace korvan
