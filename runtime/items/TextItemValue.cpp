/*
 * Narrows a view of the item's bytes from both ends, then builds the text from what remains.
 */
#include "runtime/items/TextItemValue.h"

namespace korvan {

Text TextItemValue(std::string_view itemBytes) {
  const std::size_t start = itemBytes.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return Text();
  std::string_view value = itemBytes.substr(start);
  if (value.front() == '"') {
    value.remove_prefix(1);
    // Without a closing quote, find gives npos and the whole rest is kept.
    return Text(value.substr(0, value.find('"')));
  }
  return Text(value.substr(0, value.find_last_not_of(' ') + 1));
}

}  // namespace korvan
