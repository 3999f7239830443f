/*
 * Works on the text alone and splits at the last "/", so "a/b/" has the parent "a/b" and an empty
 * base name.
 */
#include "host/system/HostPath.h"

namespace korvan::host {

std::string JoinHostPath(std::string_view directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path = directory;
  // An empty directory gives "/name", not a relative path; "/" gains no second slash.
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string HostParent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string HostBaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace korvan::host
