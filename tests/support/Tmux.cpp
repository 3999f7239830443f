/*
 * Runs a command in a pane of a private tmux server and reads the terminal back as text. Whatever
 * talks to the server goes through Tmux, which runs a shell command line naming socket_ and drops
 * error output, so a failed call looks like an empty reply. The constructor starts the server, the
 * waiting methods poll, and the destructor kills the server.
 */
#include "tests/support/Tmux.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace korvan::test {

namespace {

// Makes text one word for the shell: a quote inside closes the string, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string Capture(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

}  // namespace

std::string WithExitStatus(const std::string& command, const std::string& rcFile) {
  return command + "; echo $? > " + rcFile + ".part && mv " + rcFile + ".part " + rcFile;
}

bool TmuxSession::Available() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& command, int columns, int rows) {
  // The process id separates test programs running at once, the counter separates sessions within
  // one.
  static int counter = 0;
  socket_ = "korvan-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  // The status line is switched off before the pane starts, so it has all the rows.
  config_ = std::filesystem::temp_directory_path() / (socket_ + ".conf");
  std::ofstream(config_) << "set -g status off\nset -g default-terminal screen\n";
  // Quoted twice: popen's shell strips the outer layer, the shell that tmux starts for the pane
  // strips the inner one. The sleep keeps the pane readable for a minute after command ends.
  Tmux("-f " + config_.string() + " new-session -d -x " + std::to_string(columns) + " -y " +
       std::to_string(rows) + " " + Quote("sh -c " + Quote(command + "; sleep 60")));
}

TmuxSession::~TmuxSession() {
  Tmux("kill-server");
  std::error_code ignored;
  std::filesystem::remove(config_, ignored);
}

std::string TmuxSession::Tmux(const std::string& arguments) const {
  return Capture("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

std::vector<std::string> TmuxSession::Screen() const {
  std::vector<std::string> rows;
  std::istringstream lines(Tmux("capture-pane -p"));
  std::string line;
  while (std::getline(lines, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  return rows;
}

Cursor TmuxSession::CursorState() const {
  Cursor cursor;
  const std::string reply = Tmux("display -p '#{cursor_x},#{cursor_y},#{cursor_flag}'");
  int x = 0;
  int y = 0;
  int flag = 0;
  // tmux counts from 0, so "0,0,1" becomes column 1, row 1, visible; an incomplete reply leaves
  // the default 0,0, which is no real position.
  if (std::sscanf(reply.c_str(), "%d,%d,%d", &x, &y, &flag) == 3) {
    cursor = Cursor{x + 1, y + 1, flag == 1};
  }
  return cursor;
}

// keys reach the shell as they stand, so the caller quotes what the shell would otherwise
// interpret.
void TmuxSession::SendKeys(const std::string& keys) const {
  Tmux("send-keys " + keys);
}

bool TmuxSession::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                          std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done(Screen())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look, for a change during the final sleep; with a limit of 0 it is the only one.
  return done(Screen());
}

bool TmuxSession::WaitForFile(const std::string& path, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  struct stat info {};
  while (std::chrono::steady_clock::now() < deadline) {
    if (::stat(path.c_str(), &info) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace korvan::test
