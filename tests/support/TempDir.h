#pragma once
// A fresh directory per test, removed afterwards, with small helpers for files.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvan::test {

class TempDir {
 public:
  TempDir();
  // Below another directory than the usual one for temporary files (such as /dev/shm).
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes bytes to a file below the directory, making the directories on the way.
  std::filesystem::path Write(std::string_view relative, std::string_view bytes) const;
  std::filesystem::path MakeDir(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace korvan::test
