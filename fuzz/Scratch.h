#pragma once
// The files of a harness's scratch tree: a fresh temporary directory, whole files written
// and read back. A failure to make or write one is a broken expectation.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvan::fuzz {

// A new directory under TMPDIR (or /tmp), named korvan-fuzz-XXXXXX.
std::string MakeScratchDirectory();
// The file, with its directories, holding exactly bytes.
void WriteScratchFile(const std::filesystem::path& path, std::string_view bytes);
// The file's bytes, or nothing when it cannot be read.
std::string ReadScratchFile(const std::filesystem::path& path);

}  // namespace korvan::fuzz
