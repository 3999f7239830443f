/*
 * Takes the selected input channel's number once, at construction; later reads use that number,
 * not the selection.
 */
#include "runtime/channels/ChannelItemSource.h"

namespace korvan {

ChannelItemSource::ChannelItemSource(ChannelTable& channels, Site where)
    : channels_(channels), where_(where) {
  const std::optional<int> selected = channels.selectedInput();
  if (!selected) RaiseFailure(failure::kIllegalFunctionCall, where);
  number_ = *selected;
}

}  // namespace korvan
