#include "mover/FiledNames.h"

#include <algorithm>
#include <functional>
#include <string>

#include "runtime/names/NameForms.h"

namespace korvan {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;

bool EndsLine(char c) {
  return c == '\r' || c == '\n';
}

std::uint64_t KeyOf(std::string_view form) {
  return std::hash<std::string_view>{}(form);
}

}  // namespace

std::optional<std::size_t> StartHeldBy(std::string_view cutLine, std::string_view line) {
  std::size_t held = 0;
  for (const char c : cutLine) {
    if (c == '\0') continue;  // NUL bytes are no part of a DOS text line
    if (held == line.size() || line[held] != c) return std::nullopt;
    ++held;
  }
  if (held == 0) return std::nullopt;
  return held;
}

bool FiledNames::HasForm(const Names& names, std::string_view form, Place& place) {
  const Names::Entry wanted{KeyOf(form), 0, 0};
  const auto holds = [&](const Names::Entry& entry) {
    return std::string_view(names.forms).substr(entry.at, entry.size) == form;
  };
  const auto [first, last] = std::equal_range(names.entries.begin(), names.entries.end(), wanted);
  const auto [firstAdded, lastAdded] =
      std::equal_range(names.added.begin(), names.added.end(), wanted);
  place = Place{wanted.key, static_cast<std::size_t>(lastAdded - names.added.begin())};
  return std::any_of(first, last, holds) || std::any_of(firstAdded, lastAdded, holds);
}

void FiledNames::AddForm(Names& names, std::string_view form) {
  const Names::Entry entry{KeyOf(form), 0, 0};
  const auto at = std::upper_bound(names.added.begin(), names.added.end(), entry);
  AddFormAt(names, form, Place{entry.key, static_cast<std::size_t>(at - names.added.begin())});
}

void FiledNames::AddFormAt(Names& names, std::string_view form, const Place& place) {
  // Beyond this many, the appended lines are merged into the file's: an append costs
  // room among at most these, and a merge of the whole comes once for as many appends.
  constexpr std::size_t kAddedToMerge = 256;
  const Names::Entry entry{place.key, static_cast<std::uint32_t>(names.forms.size()),
                           static_cast<std::uint32_t>(form.size())};
  names.forms += form;
  names.added.insert(names.added.begin() + static_cast<std::ptrdiff_t>(place.at), entry);
  if (names.added.size() < kAddedToMerge) return;
  const std::size_t had = names.entries.size();
  names.entries.insert(names.entries.end(), names.added.begin(), names.added.end());
  std::inplace_merge(names.entries.begin(),
                     names.entries.begin() + static_cast<std::ptrdiff_t>(had), names.entries.end());
  names.added.clear();
}

FiledNames::Names& FiledNames::NamesOf(ChannelTable& channels, int channel, Site where) {
  const Text& path = channels.FullPathOf(channel, where);
  const auto [at, first] = files_.try_emplace(path);
  Names& names = at->second;
  if (!first) return names;

  // The whole file in large reads, then its lines up to where an append writes: each
  // one's name field up to its first blank, the rest of the line passed by a search for
  // its end.
  // The buffer keeps its size from file to file: only the first of as many bytes is
  // cleared before a read into it.
  std::string& bytes = contents_;
  std::size_t filled = 0;
  for (std::int64_t offset = 0;;) {
    if (bytes.size() < filled + kReadSize) bytes.resize(filled + kReadSize);
    const std::size_t got = channels.ReadChannelFileAt(
        channel, offset,
        std::span(reinterpret_cast<std::uint8_t*>(bytes.data() + filled), kReadSize), where);
    filled += got;
    if (got == 0) break;
    offset += static_cast<std::int64_t>(got);
  }
  const std::string_view read(bytes.data(), filled);
  const std::string_view data = read.substr(0, AppendOffsetIn(read));
  const bool endsInsideLine = !data.empty() && !EndsLine(data.back());
  std::string field;
  std::vector<Names::Entry> entries;
  for (std::size_t line = 0; line < data.size();) {
    std::size_t at = line;
    while (at < data.size() && data[at] != ' ' && !EndsLine(data[at])) ++at;
    field.assign(data.substr(line, at - line));
    std::erase(field, '\0');  // NUL bytes are no part of a DOS text line
    // The line ends at its first CR or LF: the CR is looked for only before the LF.
    const std::size_t feed = std::min(data.find('\n', at), data.size());
    const std::size_t ret = data.substr(0, feed).find('\r', at);
    const std::size_t end = std::min(feed, ret);
    if (end == data.size() && endsInsideLine) {
      names.cutLine.assign(data.substr(line));
    } else if (!field.empty()) {
      ComparedNameInto(field, form_);
      entries.push_back({KeyOf(form_), static_cast<std::uint32_t>(names.forms.size()),
                         static_cast<std::uint32_t>(form_.size())});
      names.forms += form_;
    }
    line = end + 1;
  }
  std::sort(entries.begin(), entries.end());
  names.entries = std::move(entries);
  // Kept for the whole run, as many as a board has areas: no room to spare.
  names.forms.shrink_to_fit();
  return names;
}

bool FiledNames::Named(const Names& names, std::string_view name, std::string_view line) {
  ComparedNameInto(name, form_);
  lastKnown_ = true;
  lastName_.assign(name);
  lastAdded_ = names.added.size();
  if (HasForm(names, form_, lastPlace_)) return true;
  if (names.cutLine.empty()) return false;
  // A last line without its end names its name too, unless it is the start of this very
  // line: then a kill cut that line short, and its rest is still to be written.
  const std::string_view cut = names.cutLine;
  std::string field(cut.substr(0, cut.find(' ')));
  std::erase(field, '\0');
  if (ComparedName(field) != form_) return false;
  return !StartHeldBy(cut, line);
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

void FiledNames::Appended(std::string_view name, std::string_view line) {
  if (last_ == nullptr) return;
  if (lastKnown_ && name == lastName_ && last_->added.size() == lastAdded_) {
    AddFormAt(*last_, form_, lastPlace_);
  } else {
    ComparedNameInto(name, form_);
    AddForm(*last_, form_);
  }
  lastKnown_ = false;
  // A line cut short that was not this line's start was ended before it: it names its
  // name like any other.
  if (!last_->cutLine.empty()) {
    const std::string_view cut = last_->cutLine;
    std::string field(cut.substr(0, cut.find(' ')));
    std::erase(field, '\0');
    if (!field.empty() && !StartHeldBy(cut, line)) AddForm(*last_, ComparedName(field));
    last_->cutLine.clear();
  }
}

}  // namespace korvan
