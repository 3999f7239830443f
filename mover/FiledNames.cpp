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
  static std::string form;  // kept from call to call: a FILES.BBS has thousands
  ComparedNameInto(name, form);
  return std::hash<std::string_view>{}(form);
}

FiledNames::Names& FiledNames::NamesOf(ChannelTable& channels, int channel, Site where) {
  const Text& path = channels.FullPathOf(channel, where);
  const auto [at, first] = files_.try_emplace(path);
  Names& names = at->second;
  if (!first) return names;

  // The whole file in large reads, then its lines: each one's name field up to its
  // first blank, the rest of the line passed by a search for its end.
  std::string& bytes = contents_;
  bytes.clear();
  for (std::int64_t offset = 0;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kReadSize);
    const std::size_t got = channels.ReadChannelFileAt(
        channel, offset, std::span(reinterpret_cast<std::uint8_t*>(bytes.data() + had), kReadSize),
        where);
    bytes.resize(had + got);
    if (got == 0 || bytes.find(kEndOfFile, had) != std::string::npos) break;
    offset += static_cast<std::int64_t>(got);
  }
  const std::string_view data = std::string_view(bytes).substr(0, bytes.find(kEndOfFile));
  std::string field;
  for (std::size_t line = 0; line < data.size();) {
    std::size_t at = line;
    while (at < data.size() && data[at] != ' ' && !EndsLine(data[at])) ++at;
    field.assign(data.substr(line, at - line));
    std::erase(field, '\0');  // NUL bytes are no part of a DOS text line
    if (!field.empty()) names.keys.push_back(FiledNameKey(field));
    // The line ends at its first CR or LF: the CR is looked for only before the LF.
    const std::size_t feed = std::min(data.find('\n', at), data.size());
    const std::size_t ret = data.substr(0, feed).find('\r', at);
    line = std::min(feed, ret) + 1;
  }
  names.endsInsideLine = !data.empty() && !EndsLine(data.back());
  std::sort(names.keys.begin(), names.keys.end());
  // Kept for the whole run, as many as a board has areas: no room to spare.
  names.keys.shrink_to_fit();
  return names;
}

bool FiledNames::Lists(ChannelTable& channels, int channel, std::string_view name, Site where) {
  last_ = &NamesOf(channels, channel, where);
  return std::binary_search(last_->keys.begin(), last_->keys.end(), FiledNameKey(name));
}

bool FiledNames::ListsInNewFile(const Text& fullPath, std::string_view name) {
  last_ = &files_[fullPath];
  return std::binary_search(last_->keys.begin(), last_->keys.end(), FiledNameKey(name));
}

void FiledNames::Appended(std::string_view name) {
  if (last_ == nullptr) return;
  const std::uint64_t key = FiledNameKey(name);
  last_->keys.insert(std::upper_bound(last_->keys.begin(), last_->keys.end(), key), key);
  last_->endsInsideLine = false;
}

}  // namespace korvan
