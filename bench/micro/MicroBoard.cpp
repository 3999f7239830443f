/*
 * Builds the disk contents and the host that the benchmarks run against. Names come from a seeded
 * generator, and the spelling and listing helpers derive from a name and its index, so repeated
 * runs see the same data. A benchmark fills a scratch directory first and then constructs a
 * MicroHost on its path, which maps the e and d subdirectories to drives. The scratch directory
 * has to outlive that host, since the drives point into it.
 */
#include "bench/micro/MicroBoard.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unordered_set>

namespace korvan::bench {

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string,
  // and it holds the final path afterwards.
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/korvan-micro.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void SettleDirectory(const std::filesystem::path& directory) {
  // Call this after the last file is created: adding an entry sets the directory's time to now
  // again.
  std::filesystem::last_write_time(
      directory, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

std::vector<std::string> UploadNames(std::size_t count, unsigned seed) {
  static constexpr std::string_view kStems[] = {"STONE", "MARBLE", "CLOCK", "BEAN", "SQZ",
                                                "SORT",  "FAQ",    "NODE",  "MAZE", "MODEM"};
  static constexpr std::string_view kExtensions[] = {"ZIP", "EXE", "TXT", "DAT", "LST", "GIF"};
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937 random(seed);
  std::unordered_set<std::string> taken;
  std::vector<std::string> names;
  names.reserve(count);
  while (names.size() < count) {
    std::string base(kStems[random() % std::size(kStems)]);
    // The drawn length is 5 to 8 but never cuts a stem: MARBLE with a draw of 5 stays at 6
    // characters, while BEAN always gains at least one.
    const std::size_t length = std::max<std::size_t>(base.size(), 5 + random() % 4);
    while (base.size() < length) base += kChars[random() % kChars.size()];
    std::string name = base + "." + std::string(kExtensions[random() % std::size(kExtensions)]);
    // A repeated name is dropped and the loop draws again, so the result holds exactly count
    // distinct names.
    if (taken.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

std::string HostSpelling(const std::string& name, std::size_t index) {
  std::string spelled = name;
  switch (index % 4) {
    case 0:
      break;
    case 1:
      for (char& c : spelled) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      break;
    default:
      // Remainders 2 and 3 both land here, so half of the names are mixed: STONE1.ZIP becomes
      // StOnE1.zIp.
      for (std::size_t at = 1; at < spelled.size(); at += 2) {
        spelled[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(spelled[at])));
      }
      break;
  }
  return spelled;
}

std::string ListingLine(std::string_view name, std::string_view area, std::size_t index) {
  std::string line(name);
  line.resize(13, ' ');
  // The largest value is 9000999, seven digits, so the size ends by column 20 and the resize to 21
  // only pads.
  line += std::to_string(1000 + index % 9000000);
  line.resize(21, ' ');
  line += " 06-04-95   ";
  line.resize(33, ' ');
  line += "Shareware demo of a board game, with sound";
  line.resize(33 + 46, ' ');
  line += area;
  return line;
}

namespace {

host::Environment BoardEnvironment(const std::filesystem::path& dir) {
  return host::Environment(
      {}, {"KORVAN_DRIVE_E=" + (dir / "e").string(), "KORVAN_DRIVE_D=" + (dir / "d").string()});
}

}  // namespace

// The member order in the class matters: host is constructed before run, which takes it by
// reference, and is destroyed after it.
MicroHost::MicroHost(const std::filesystem::path& dir)
    : host(BoardEnvironment(dir), host::Terminal(-1, false, false), false, false), run(host) {}

}  // namespace korvan::bench
