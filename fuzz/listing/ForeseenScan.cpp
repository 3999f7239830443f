#include "fuzz/listing/ForeseenScan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "fuzz/channels/ForeseenLine.h"
#include "runtime/channels/ChannelTable.h"

namespace korvan::fuzz {
namespace {

constexpr std::size_t kNameWidth = 13;
constexpr std::size_t kAreaWidth = 3;
constexpr std::size_t kDescriptionStart = 33;  // column 34
constexpr std::size_t kDescriptionLength = 46;
constexpr std::size_t kAppendLookBack = 128;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string_view WithoutTrailingBlanks(std::string_view name) {
  // For a name of blanks alone the search gives npos, and npos + 1 wraps to 0, so the result is
  // empty.
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

bool StaysInItsTree(std::string_view name, std::string_view area) {
  // Padding is cut off first, so "FOO.ZIP" filled up to 13 bytes passes while "FOO ZIP" does not.
  // In the area a blank counts anywhere, so "AB " is refused.
  if (WithoutTrailingBlanks(name).find_first_of("\\/:*? ") != std::string_view::npos) return false;
  return std::none_of(area.begin(), area.end(), [](char c) {
    return c == '\\' || c == '/' || c == ':' || c == ' ' || static_cast<unsigned char>(c) < 0x20;
  });
}

// The waiting upload that the name field finds: its trailing blanks and a dot at its end
// do not count.
std::optional<std::string> WaitingUpload(std::string_view name) {
  name = WithoutTrailingBlanks(name);
  // "FOO." and "FOO.." both become "FOO": the second dot goes only when it is the one dot left.
  // "FOO..." keeps two dots and finds nothing, and a name of dots alone is left as it is.
  if (name.size() > 1 && name.back() == '.' && name.find_first_not_of('.') != name.npos) {
    name.remove_suffix(1);
    if (name.find('.') == name.size() - 1) name.remove_suffix(1);
  }
  const std::string sought = Upper(name);
  for (const Upload& upload : Board::Uploads()) {
    if (!upload.hidden && Upper(upload.hostName) == sought) return upload.hostName;
  }
  return std::nullopt;
}

std::optional<std::string> AreaDirectory(std::string_view area) {
  const std::string sought = Upper(area);
  for (const std::string& known : Board::Areas()) {
    // Returns the table's spelling, so that "gam" and "GAM" share one key in the maps of the scan.
    if (known == sought) return known;
  }
  return std::nullopt;
}

// Whether the area directory holds an entry of the upload's name, in any spelling, before
// the batch runs (nothing moves during the scan).
bool NameTakenIn(const std::string& area, std::string_view upload) {
  const std::string prefix = std::string(kDownloadDir) + "/" + area + "/";
  for (const auto& [path, bytes] : Board::StartingFiles()) {
    if (path.compare(0, prefix.size(), prefix) == 0 &&
        Upper(path.substr(prefix.size())) == Upper(upload)) {
      return true;
    }
  }
  return false;
}

// Where an append writes: over a 1Ah in the file's last 128 bytes, or after its end.
std::size_t AppendPosition(std::string_view old) {
  const std::size_t from = old.size() > kAppendLookBack ? old.size() - kAppendLookBack : 0;
  return std::min(old.find('\x1a', from), old.size());
}

// The names the area's FILES.BBS lists before the run, in capitals: each line's bytes up
// to its first blank, in the whole file up to where an append writes.
std::set<std::string> ListedIn(const std::string& area) {
  std::set<std::string> names;
  const auto file =
      Board::StartingFiles().find(std::string(kDownloadDir) + "/" + area + "/FILES.BBS");
  if (file == Board::StartingFiles().end()) return names;
  const std::string_view bytes =
      std::string_view(file->second).substr(0, AppendPosition(file->second));
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
    const std::string_view line = bytes.substr(at, end - at);
    if (const std::string_view name = line.substr(0, line.find(' ')); !name.empty()) {
      names.insert(Upper(name));
    }
    at = end + 1;
  }
  return names;
}

// An append writes over a 1Ah in the file's last 128 bytes, or after its end, and never
// shortens the file.
std::string Appended(const std::string& old, const std::string& lines) {
  const std::size_t at = AppendPosition(old);
  std::string file = old.substr(0, at) + lines;
  if (file.size() < old.size()) file += old.substr(file.size());
  return file;
}

}  // namespace

ForeseenScan ForeseeScan(std::string_view listing) {
  ForeseenScan scan;
  std::map<std::string, std::set<std::string>> listed;  // by area, once it is met
  const std::string_view data = DataOf(listing);
  for (std::size_t at = 0; at < data.size();) {
    const ForeseenLine read = ForeseeLine(data, at);
    at = read.next;
    const std::string& line = read.line;
    if (line.size() > static_cast<std::size_t>(kMaxLineLength)) {
      scan.end = ForeseenScan::End::kLineTooLong;
      return scan;
    }
    if (!line.empty() && line.back() == '.') continue;
    const std::string name = line.substr(0, kNameWidth);
    const std::string area = line.substr(line.size() - std::min(line.size(), kAreaWidth));
    const std::string description =
        line.size() > kDescriptionStart ? line.substr(kDescriptionStart, kDescriptionLength) : "";
    if (!StaysInItsTree(name, area)) {
      ++scan.passedOver;
      continue;
    }
    const std::optional<std::string> upload = WaitingUpload(name);
    if (!upload) continue;
    // An upload an earlier line planned to move is passed over on every later line.
    if (scan.moves.contains(*upload)) {
      ++scan.passedOver;
      continue;
    }
    if (const std::optional<std::string> known = AreaDirectory(area);
        known && NameTakenIn(*known, *upload)) {
      ++scan.passedOver;
      continue;
    }
    scan.batch +=
        "MOVE E:\\UPLOAD\\" + name + std::string(10, ' ') + "D:\\DOWNLOAD\\" + area + "\r\n";
    const std::optional<std::string> directory = AreaDirectory(area);
    if (!directory) {
      scan.end = ForeseenScan::End::kNoArea;
      return scan;
    }
    // An upload its area's FILES.BBS lists already gets no second line.
    auto [names, first] = listed.try_emplace(*directory);
    if (first) names->second = ListedIn(*directory);
    if (names->second.insert(Upper(*upload)).second) {
      scan.appended[*directory] += name + " " + description + "\r\n";
    }
    scan.moves.emplace(*upload, *directory);
  }
  const std::string_view head = listing.substr(0, 64 * 1024);
  const std::size_t feed = head.find('\n');
  scan.oddText = head.starts_with("\xEF\xBB\xBF") ||
                 (feed != std::string_view::npos && (feed == 0 || head[feed - 1] != '\r'));
  return scan;
}

BoardFiles ForeseenFiles(const ForeseenScan& scan, bool batchRan) {
  BoardFiles files = Board::StartingFiles();
  for (const auto& [area, lines] : scan.appended) {
    // For UTL this makes an empty entry, so the file then consists of the appended lines alone.
    std::string& filesBbs = files[std::string(kDownloadDir) + "/" + area + "/FILES.BBS"];
    filesBbs = Appended(filesBbs, lines);
  }
  if (!batchRan) return files;
  for (const auto& [upload, area] : scan.moves) {
    // The find succeeds because each key of moves is an upload's host name, present at the start
    // and moved once. Inserting into a std::map leaves the iterator valid for the erase.
    const auto source = files.find(std::string(kUploadDir) + "/" + upload);
    files[std::string(kDownloadDir) + "/" + area + "/" + upload] = source->second;
    files.erase(source);
  }
  return files;
}

}  // namespace korvan::fuzz
