#include "host/process/Spawn.h"
#include "runtime/process/Process.h"

namespace korvan {

namespace {

constexpr std::size_t kMaxCommandLength = 124;
constexpr std::string_view kComspecEntry = "COMSPEC=";
constexpr std::string_view kDefaultInterpreter = "\\COMMAND.COM";

// The host path of an existing file that a DOS path names through the drive map.
std::optional<std::string> ExistingHostFile(host::FileSystem& files, std::string_view dosPath) {
  host::Result<host::HostEntry> entry = files.Lookup(dosPath);
  if (!entry.ok() || !entry.value().hostName) return std::nullopt;
  return entry.value().HostPath();
}

}  // namespace

std::string Process::FindInterpreter() const {
  for (const std::string& entry : host_.environment.entries()) {
    if (entry.compare(0, kComspecEntry.size(), kComspecEntry) != 0) continue;
    const std::string value = entry.substr(kComspecEntry.size());
    if (value.empty() || value.find('/') != std::string::npos) return value;
    if (const std::optional<std::string> hostPath = ExistingHostFile(host_.files, value)) {
      return *hostPath;
    }
    return value;  // a DOS path that reaches nothing: the start is refused
  }
  if (const std::optional<std::string> hostPath =
          ExistingHostFile(host_.files, kDefaultInterpreter)) {
    return *hostPath;
  }
  return host::ExecutableDirectory() + "/korvan-command";
}

void Process::RunCommand(std::string_view command, Site where) {
  if (command.size() > kMaxCommandLength) RaiseFailure(failure::kIllegalFunctionCall, where);
  const std::string interpreter = FindInterpreter();
  std::vector<std::string> arguments{interpreter};
  if (!command.empty()) {
    arguments.emplace_back("/C");
    arguments.emplace_back(command);
  }

  // Prepare for the child: the break state as found at start, the cursor shown.
  // The memory the PC held is the host's own affair here; the directory indexes are
  // checked again at their next use, since the child may change any directory.
  host_.breakState.Restore();
  console_.BeforeChild();
  host_.terminal.RestoreSettings();
  host_.files.CheckDirectoriesAgain();

  lastChildProgram_ = interpreter;
  lastChild_ = host::SpawnAndWait(interpreter, arguments, host_.environment.entries(), true);
  const host::SpawnOutcome& outcome = lastChild_;

  // Restore: echo off again, the print position from where the child left the cursor,
  // break off again.
  host_.terminal.EchoOff();
  console_.AfterChild();
  host_.breakState.SwitchOff();

  if (!outcome.started) {
    RaiseFailure(outcome.refusedForMemory ? failure::kOutOfMemory : failure::kIllegalFunctionCall,
                 where);
  }
}

}  // namespace korvan
