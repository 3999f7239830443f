#pragma once
// A program run in a real terminal: a private tmux server with one 80x25 pane
// (or another size), read back with capture-pane.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korvan::test {

struct Cursor {
  int column = 0;  // 1-based
  int row = 0;     // 1-based
  bool visible = false;
};

// A shell line that runs command and then writes its exit status to rcFile, in one step
// (written aside and renamed), so that the file never exists without its content.
std::string WithExitStatus(const std::string& command, const std::string& rcFile);

class TmuxSession {
 public:
  // Starts command (a shell command line) in a new pane; the pane stays open after it ends.
  TmuxSession(const std::string& command, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool Available();

  // The pane's rows, 1..rows, each without trailing blanks.
  std::vector<std::string> Screen() const;
  Cursor CursorState() const;
  void SendKeys(const std::string& keys) const;
  // Waits until the predicate holds on the screen, or the time runs out.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Waits until the file exists (the command line writes it when the program ends).
  bool WaitForFile(const std::string& path,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  std::string Tmux(const std::string& arguments) const;
  std::string socket_;
  std::filesystem::path config_;
};

}  // namespace korvan::test
