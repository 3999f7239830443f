#include "host/Host.h"
#include "mover/Mover.h"

int main(int argc, char** argv, char** envp) {
  korvan::host::Host host(argc, argv, envp);
  return korvan::RunProgram(host, [](korvan::Runtime& run) {
    korvan::MoverValues values;
    korvan::RunSequence(run, values);
  });
}
