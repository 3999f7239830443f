// korvan-command: runs "/C command..." or, without arguments, command lines from
// standard input, on the same drives and names as korvan.

#include <iostream>
#include <string>

#include "command/BatchText.h"
#include "command/Interpreter.h"
#include "host/Host.h"

int main(int argc, char** argv, char** envp) {
  namespace host = korvan::host;
  const host::Environment environment(argc, argv, envp);
  host::FileSystem files(host::DriveMap(environment, host::HostCurrentDirectory()),
                         host::ParseDosVersion(environment.Get("KORVAN_DOS_VERSION")));
  if (!files.CurrentDrive()) {
    std::cout << "Current directory is on no drive\r\n";
    return 1;
  }
  if (!files.drives().currentDirectoryNamed()) {
    std::cout << "Current directory has no DOS name\r\n";
    return 1;
  }
  korvan::command::Interpreter interpreter(files, std::cout);
  if (argc > 1 && korvan::command::Upper(argv[1]) == "/C") {
    std::string line;
    for (int i = 2; i < argc; ++i) {
      if (i > 2) line += ' ';
      line += argv[i];
    }
    interpreter.RunLine(line);
  } else {
    interpreter.RunInteractive(std::cin, host::IsTerminal(0));
  }
  std::cout.flush();
  return interpreter.exitCode();
}
