/*
 * Keeps its own copies of the arguments and environment entries and answers lookups from them, so
 * later changes to the process's environment do not show. Apart from that, it holds a report and
 * an exit code in globals for the handler that operator new calls when memory runs out. Both are
 * stored before the handler is installed, because the handler takes no arguments and reads them
 * there.
 */
#include "host/system/System.h"

#include <unistd.h>

#include <charconv>
#include <cstring>
#include <new>

#include "host/restore/TerminalAtStart.h"
#include "host/system/RunLockFile.h"

namespace korvan::host {

DosVersion ParseDosVersion(std::optional<std::string_view> setting) {
  DosVersion version;
  if (!setting) return version;
  const std::string_view text = *setting;
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return version;
  int major = 0;
  int minor = 0;
  const auto a = std::from_chars(text.data(), text.data() + dot, major);
  const auto b = std::from_chars(text.data() + dot + 1, text.data() + text.size(), minor);
  // Each number must fill its side of the dot: "5.0" gives 5 and 0, while "5.", ".5" and "6.2x"
  // leave the default.
  if (a.ec != std::errc() || a.ptr != text.data() + dot || b.ec != std::errc() ||
      b.ptr != text.data() + text.size() || dot == 0 || dot + 1 == text.size()) {
    return version;
  }
  return DosVersion{major, minor};
}

Environment::Environment(int argc, char** argv, char** envp) {
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
  for (char** entry = envp; entry != nullptr && *entry != nullptr; ++entry) {
    entries_.emplace_back(*entry);
  }
}

Environment::Environment(std::vector<std::string> arguments, std::vector<std::string> entries)
    : arguments_(std::move(arguments)), entries_(std::move(entries)) {}

std::string Environment::CommandTail() const {
  std::string tail;
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments_[i];
  }
  return tail;
}

std::optional<std::string> Environment::Get(std::string_view name) const {
  for (const std::string& entry : entries_) {
    // The size test keeps the index of the "=" in range, and the "=" itself stops LANG from
    // matching "LANGUAGE=de".
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

namespace {
std::string_view failedAllocationReport;
int failedAllocationExitCode = 1;

[[noreturn]] void EndForFailedAllocation() {
  // The loop needs only a view and write: building a string here could ask for memory and enter
  // this handler again.
  std::string_view rest = failedAllocationReport;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  PutTerminalBack();
  RemoveRunLockFile();
  ::_exit(failedAllocationExitCode);
}
}  // namespace

void EndOnFailedAllocation(std::string_view report, int exitCode) {
  failedAllocationReport = report;
  failedAllocationExitCode = exitCode;
  std::set_new_handler(EndForFailedAllocation);
}

void RaiseOnFailedAllocation() {
  std::set_new_handler(nullptr);
}

bool LocaleIsUtf8(const Environment& environment) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::optional<std::string> value = environment.Get(name);
    // An empty variable counts as unset. The first one with a value decides alone, so LC_ALL=C
    // gives false even beside LANG=en_US.UTF-8.
    if (!value || value->empty()) continue;
    std::string lower;
    for (char c : *value) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;  // no locale set: the C locale, plain ASCII
}

}  // namespace korvan::host
