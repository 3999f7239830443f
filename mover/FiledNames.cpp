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
  names.endsInsideLine = !data.empty() && !EndsLine(data.back());
  std::string field;
  for (std::size_t line = 0; line < data.size();) {
    std::size_t at = line;
    while (at < data.size() && data[at] != ' ' && !EndsLine(data[at])) ++at;
    field.assign(data.substr(line, at - line));
    std::erase(field, '\0');  // NUL bytes are no part of a DOS text line
    // The line ends at its first CR or LF: the CR is looked for only before the LF.
    const std::size_t feed = std::min(data.find('\n', at), data.size());
    const std::size_t ret = data.substr(0, feed).find('\r', at);
    const std::size_t end = std::min(feed, ret);
    if (end == data.size() && names.endsInsideLine) {
      names.cutLine.assign(data.substr(line));
      std::erase(names.cutLine, '\0');
    } else if (!field.empty()) {
      names.keys.push_back(FiledNameKey(field));
    }
    line = end + 1;
  }
  std::sort(names.keys.begin(), names.keys.end());
  // Kept for the whole run, as many as a board has areas: no room to spare.
  names.keys.shrink_to_fit();
  return names;
}

bool FiledNames::Named(const Names& names, std::string_view name, std::string_view line) const {
  const std::uint64_t key = FiledNameKey(name);
  if (std::binary_search(names.keys.begin(), names.keys.end(), key)) return true;
  if (names.cutLine.empty()) return false;
  // A last line without its end names its name too, unless it runs past its name into
  // the first bytes of this very line: then a kill cut that line short.
  const std::string_view cut = names.cutLine;
  const std::size_t blank = cut.find(' ');
  if (FiledNameKey(cut.substr(0, blank)) != key) return false;
  return blank == std::string_view::npos || line.substr(0, cut.size()) != cut;
}

bool FiledNames::Lists(ChannelTable& channels, int channel, std::string_view name,
                       std::string_view line, Site where) {
  last_ = &NamesOf(channels, channel, where);
  return Named(*last_, name, line);
}

bool FiledNames::ListsInNewFile(const Text& fullPath, std::string_view name) {
  last_ = &files_[fullPath];
  return Named(*last_, name, {});
}

void FiledNames::Appended(std::string_view name) {
  if (last_ == nullptr) return;
  const std::uint64_t key = FiledNameKey(name);
  last_->keys.insert(std::upper_bound(last_->keys.begin(), last_->keys.end(), key), key);
  // The line cut short was ended before this one: it names its name like any other.
  if (!last_->cutLine.empty()) {
    const std::string_view cut = last_->cutLine;
    const std::string_view field = cut.substr(0, cut.find(' '));
    if (!field.empty()) {
      const std::uint64_t cutKey = FiledNameKey(field);
      last_->keys.insert(std::upper_bound(last_->keys.begin(), last_->keys.end(), cutKey), cutKey);
    }
    last_->cutLine.clear();
  }
  last_->endsInsideLine = false;
}

}  // namespace korvan
