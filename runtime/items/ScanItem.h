#pragma once
// Cutting the bytes of a channel into items. A text item ends at a comma, a numeric item
// at a comma or a space; both end at CR (with a LF right after it) and at the end of the
// data. Only spaces are skipped before an item. A text item that begins with a double
// quote runs to the closing quote, commas, CR and LF included. A LF alone ends nothing:
// it is dropped from a text item and kept in a numeric one, and a CR right after LFs is
// dropped. NUL bytes are dropped everywhere. After an item that did not end at a comma
// or CR, spaces are skipped and one comma or CR (LF) is used up; any other byte is left
// to begin the next item.

#include "runtime/failure/Failure.h"
#include "runtime/items/ItemByteSource.h"
#include "runtime/text/Text.h"

namespace korvan {

enum class ItemKind { kText, kNumber };

// The most bytes one item may collect.
inline constexpr std::size_t kMaxItemLength = 32766;

// The collected bytes of the next item; a quoted item keeps its opening quote (the text
// value is taken out of them afterwards). Failure 62 "Input past end of file" when the
// data ends before anything but spaces; 5 "Illegal function call" for an item longer than
// 32,766 bytes; 14 "Out of string space" when memory runs out.
Text ScanItem(ItemByteSource& source, ItemKind kind, Site where = Site::current());

}  // namespace korvan
