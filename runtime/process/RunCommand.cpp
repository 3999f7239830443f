#include "host/process/Spawn.h"
#include "runtime/process/Process.h"

namespace korvan {

namespace {

constexpr std::size_t kMaxCommandLength = 124;
constexpr std::string_view kComspecEntry = "COMSPEC=";
constexpr std::string_view kDefaultInterpreter = "\\COMMAND.COM";

}  // namespace

std::string Process::FindInterpreter() const {
  for (const std::string& entry : host_.environment.entries()) {
    if (entry.compare(0, kComspecEntry.size(), kComspecEntry) != 0) continue;
    const std::string value = entry.substr(kComspecEntry.size());
    if (value.empty() || value.find('/') != std::string::npos) return value;
    if (resolveHostPath_) {
      if (const std::optional<std::string> hostPath = resolveHostPath_(value)) return *hostPath;
    }
    return value;  // a DOS path that reaches nothing: the start is refused
  }
  if (resolveHostPath_) {
    const std::optional<std::string> hostPath = resolveHostPath_(kDefaultInterpreter);
    if (hostPath && host::HostPathExists(*hostPath)) return *hostPath;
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
  host_.breakState.Restore();
  console_.BeforeChild();
  if (beforeChild_) beforeChild_();

  const host::SpawnOutcome outcome =
      host::SpawnAndWait(interpreter, arguments, host_.environment.entries(), true);

  // Restore: the print position from where the child left the cursor, break off again.
  console_.AfterChild();
  host_.breakState.SwitchOff();

  if (!outcome.started) {
    RaiseFailure(outcome.refusedForMemory ? failure::kOutOfMemory : failure::kIllegalFunctionCall,
                 where);
  }
}

}  // namespace korvan
