/*
 * Scratch files are written and read back whole; a failure to make the directory or to write goes
 * through Expect and aborts, while a file that cannot be opened reads as an empty string.
 */
#include "fuzz/Scratch.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fuzz/Expect.h"

namespace korvan::fuzz {

std::string MakeScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvan-fuzz-XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern holds the new directory's name afterwards.
  Expect(::mkdtemp(pattern.data()) != nullptr, "a temporary directory can be made");
  return pattern;
}

void WriteScratchFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Expect(file.good(), "a scratch file can be written");
}

std::string ReadScratchFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace korvan::fuzz
