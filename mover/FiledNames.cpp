#include "mover/FiledNames.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "runtime/names/NameForms.h"

namespace korvan {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
constexpr char kEndOfFile = 0x1A;

bool EndsLine(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

std::uint64_t FiledNameKey(std::string_view name) {
  const std::string folded = ComparedName(name);
  return std::hash<std::string_view>{}(folded);
}

FiledNames::Names& FiledNames::NamesOf(ChannelTable& channels, int channel, Site where) {
  const Text& path = channels.FullPathOf(channel, where);
  const auto [at, first] = files_.try_emplace(path);
  Names& names = at->second;
  if (!first) return names;

  std::vector<std::uint8_t> block(kReadSize);
  std::string field;
  bool atLineStart = true;  // no blank met yet on this line
  const auto endField = [&] {
    if (atLineStart && !field.empty()) names.push_back(FiledNameKey(field));
    field.clear();
  };
  for (std::int64_t offset = 0;;) {
    const std::size_t got = channels.ReadChannelFileAt(channel, offset, block, where);
    if (got == 0) break;
    offset += static_cast<std::int64_t>(got);
    const auto* bytes = reinterpret_cast<const char*>(block.data());
    const char* const end = bytes + got;
    const char* const mark = std::find(bytes, end, kEndOfFile);
    for (const char* c = bytes; c != mark; ++c) {
      if (EndsLine(*c)) {
        endField();
        atLineStart = true;
      } else if (!atLineStart) {
        continue;
      } else if (*c == ' ') {
        endField();
        atLineStart = false;
      } else if (*c != '\0') {
        field += *c;
      }
    }
    if (mark != end) break;
  }
  endField();
  std::sort(names.begin(), names.end());
  return names;
}

bool FiledNames::Lists(ChannelTable& channels, int channel, std::string_view name, Site where) {
  last_ = &NamesOf(channels, channel, where);
  return std::binary_search(last_->begin(), last_->end(), FiledNameKey(name));
}

bool FiledNames::ListsInNewFile(const Text& fullPath, std::string_view name) {
  last_ = &files_[fullPath];
  return std::binary_search(last_->begin(), last_->end(), FiledNameKey(name));
}

void FiledNames::Appended(std::string_view name) {
  if (last_ == nullptr) return;
  const std::uint64_t key = FiledNameKey(name);
  last_->insert(std::upper_bound(last_->begin(), last_->end(), key), key);
}

}  // namespace korvan
