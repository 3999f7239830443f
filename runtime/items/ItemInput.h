#pragma once
// Item input: reading text items and 16-bit integer items from an input channel, one
// call per variable in order. Each call takes one item with its separator (ScanItem) and
// leaves the source at the first byte after them; whatever follows the last item stays
// unread. Failures end the run; items read before one keep their values.

#include <cstdint>

#include "runtime/failure/Failure.h"
#include "runtime/items/ItemByteSource.h"
#include "runtime/items/ParseNumber.h"
#include "runtime/text/Text.h"

namespace korvan {

// The next text item's value (TextItemValue). Failures of ScanItem.
Text ReadTextItem(ItemByteSource& source, Site where = Site::current());

// The next numeric item's value (ParseNumber). Failures of ScanItem and ParseNumber.
std::int16_t ReadIntegerItem(ItemByteSource& source, Site where = Site::current());

}  // namespace korvan
